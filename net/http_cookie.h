// Cookies of the HTTP server side: one record per cookie in a singly linked
// list, newest first. Fields refuse anything that could end a header line or
// add an attribute (control bytes, ';'), so a cookie can never inject a
// header.
#pragma once

struct vond_http_cookie {
    vond_http_cookie *next = nullptr;
    int secure = 1;
    int max_age = 300;
    char key[64] = "";
    char domain[64] = "";
    char value[256] = "";

    // NULL stores an empty text. A text too long or with unsafe bytes leaves
    // the field as it was, is logged and gives 0.
    int set_key(const char *text);
    int set_domain(const char *text);
    int set_value(const char *text);
};

// Updates the cookie whose key matches (first words, letters in any case) or
// puts a new one at the head of *list. 0 when a field was refused (a new
// cookie is then not added).
int vond_http_cookie_set(vond_http_cookie **list, const char *key, const char *value,
                         const char *domain, int max_age, int secure);
vond_http_cookie *vond_http_cookie_find(vond_http_cookie *list, const char *key);
// Unlinks and frees the first match; 1 when one was found.
int vond_http_cookie_remove(vond_http_cookie **list, const char *key);
void vond_http_cookie_free_list(vond_http_cookie **list);

// 1 when text holds no byte that could end or split a header line.
int vond_http_header_text_is_safe(const char *text);
