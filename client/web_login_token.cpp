/*
 * Keeps one web-login token in a store local to this file. Setting always clears first, so a
 * rejected call leaves nothing of an earlier token behind.
 */
#include "client/web_login_token.h"

#include <cstring>

#include "runtime/fixed_string.h"

namespace {

struct web_login_token {
    vond_fixed_string name;
    vond_fixed_string public_key;
    vond_fixed_string private_key;
};
web_login_token token;

// The private key is a secret: wiped, not only shortened.
void wipe(vond_fixed_string &text) {
    // The whole buffer is zeroed, not only up to len, so no tail of a longer earlier text remains.
    memset(text.buf, 0, sizeof text.buf);
    text.len = 0;
}

} // namespace

void vond_web_login_token_clear() {
    wipe(token.name);
    wipe(token.public_key);
    wipe(token.private_key);
}

void vond_web_login_token_set(const char *name, const char *public_key, const char *private_key) {
    vond_web_login_token_clear();
    if (!name || !*name || !public_key || !*public_key || !private_key || !*private_key) return;
    token.name.assign(name);
    token.public_key.assign(public_key);
    token.private_key.assign(private_key);
}

const char *vond_web_login_token_get_name() {
    return token.name.text();
}
