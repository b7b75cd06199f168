// The process's one TLS context: protocol versions, cipher list, the system
// trust store for verifying servers, temporary DH parameters and, for the
// server side, certificates and keys. Each init_ssl builds a new context that
// replaces the current one; TLS objects made earlier keep theirs.
#pragma once

#include <openssl/ssl.h>

// 1 ok, 0 after an error (logged).
int init_ssl();
// The current context, or NULL before init_ssl succeeded once.
SSL_CTX *vond_ssl_context();

// Used for the context and again on every TLS object before a handshake.
const char *vond_ssl_cipher_list();
void vond_ssl_set_cipher_list_with_anonymous();    // "aNULL:HIGH:@STRENGTH"
void vond_ssl_set_cipher_list_high();              // "HIGH:@STRENGTH"
void vond_ssl_set_cipher_list_without_anonymous(); // "HIGH:@STRENGTH:!aNULL" (default)

// Client side: makes the handshake on ssl verify the peer's certificate chain
// against the trust store and its identity against server_name (a DNS name,
// also sent as SNI, or a dotted quad checked against the IP entries). 0 for a
// missing or refused name: a client never connects unverified.
int vond_ssl_require_peer_name(SSL *ssl, const char *server_name);

// Server side: files loaded by the next init_ssl, in the order added. NULL is
// ignored. The clear drops all four lists and both static texts.
void vond_ssl_add_certificate_chain_file(const char *path);
void vond_ssl_add_extra_certificate_chain_file(const char *path);
void vond_ssl_add_certificate_file(const char *path);
void vond_ssl_add_private_key_file(const char *path);
void vond_ssl_set_static_certificate(const char *pem);
void vond_ssl_set_static_private_key(const char *pem);
void vond_ssl_clear_server_credentials();

// Called during init_ssl, after the cipher list is set.
void vond_ssl_set_extra_initialisation(void (*function)(SSL_CTX *context));
void vond_ssl_set_info_callback(void (*callback)(const SSL *ssl, int where, int ret));

// Temporary DH parameters for a key length (512 to 4096 bits), made on first
// use and cached for the life of the process; NULL for other lengths.
DH *get_tmp_dh_callback(SSL *ssl, int is_export, int key_length);
