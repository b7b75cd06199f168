// OpenSSL 3 deprecates the DH callback API; the context still installs it for
// peers that negotiate classic DHE suites.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "net/tls_context.h"

#include <openssl/bn.h>
#include <openssl/dh.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "net/dns_cache.h"
#include "runtime/log_sink.h"
#include "runtime/mutex.h"

namespace {

// The context that sockets take from now on; each init_ssl that gets as far as creating a context
// frees the old one and stores the new one here.
SSL_CTX *current_context = nullptr;
// Points only at string literals swapped by the three setters, so a change reaches a context only
// when the next init_ssl reads it.
const char *cipher_list = "HIGH:@STRENGTH:!aNULL";
// Hooks kept across rebuilds so each new context gets them again; null means none.
void (*extra_initialisation)(SSL_CTX *) = nullptr;
void (*info_callback)(const SSL *, int, int) = nullptr;

// Server credentials that each init_ssl loads in the order they were added; clearing them affects
// only contexts built later.
std::vector<std::string> chain_files, extra_chain_files, certificate_files, private_key_files;
std::unique_ptr<std::string> static_certificate, static_private_key;

// Logs only the oldest queued OpenSSL error, then drops the rest of the queue, so the next failure
// starts from an empty queue.
void log_error_queue(int bits) {
    unsigned long code = ERR_get_error();
    char text[257];
    ERR_error_string_n(code, text, sizeof text);
    library_log_message(text, bits, vond_log_tls);
    ERR_clear_error();
}

// Returns 0 so init_ssl can return the result directly as its own failure value.
int fail(const char *message) {
    library_log_message(message, vond_log_critical, vond_log_tls);
    log_error_queue(vond_log_critical);
    return 0;
}

// The message with the file's name in place of its %s.
int fail_with_file(const char *format, const std::string &path) {
    std::string line = format;
    // Only the first %s is replaced; a format without one is logged as it is.
    size_t at = line.find("%s");
    if (at != std::string::npos) line.replace(at, 2, path);
    return fail(line.c_str());
}

// Adds every PEM certificate in the file as an extra chain certificate; on success the context
// owns each one, and on failure the one in hand is freed here. Returns 1 only when the file opened
// and held at least one certificate.
int load_extra_chain_file(SSL_CTX *context, const std::string &path) {
    BIO *bio = BIO_new_file(path.c_str(), "r");
    if (!bio) return 0;
    int count = 0;
    while (X509 *certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        if (!SSL_CTX_add_extra_chain_cert(context, certificate)) {
            X509_free(certificate);
            BIO_free(bio);
            return 0;
        }
        count++;
    }
    BIO_free(bio);
    ERR_clear_error(); // the end of the file leaves a "no start line" entry
    return count > 0;
}

// The parameter cache: one slot per supported length, guarded because
// handshakes may in principle run on any thread.
struct dh_slot {
    int bits;
    DH *parameters;
};
// Keyed by exact bit length: a request for 2000 bits matches no slot and gets NULL.
dh_slot dh_cache[] = {{512, nullptr},  {768, nullptr},  {1024, nullptr}, {1536, nullptr},
                      {2048, nullptr}, {3072, nullptr}, {4096, nullptr}};
vond_mutex dh_mutex;

// A fixed 512-bit safe prime; the longer ones are the RFC 2409 and RFC 3526
// MODP primes that OpenSSL carries. All use the generator 2.
const char prime_512_hex[] =
    "E7BA50E3A90A1A09F73A58525E8CA4DAA13ED3E9EBAB0F13985BC9607C6D07479CB5BBF2"
    "82BF3A34B0065A2A1C1BAB68771BF64B10A9BCFADFFCD8918760F0F3";

// A new BIGNUM the caller must free, or NULL for a length that has no prime.
BIGNUM *prime_for(int bits) {
    switch (bits) {
    case 512: {
        BIGNUM *p = nullptr;
        return BN_hex2bn(&p, prime_512_hex) ? p : nullptr;
    }
    case 768:
        return BN_get_rfc2409_prime_768(nullptr);
    case 1024:
        return BN_get_rfc2409_prime_1024(nullptr);
    case 1536:
        return BN_get_rfc3526_prime_1536(nullptr);
    case 2048:
        return BN_get_rfc3526_prime_2048(nullptr);
    case 3072:
        return BN_get_rfc3526_prime_3072(nullptr);
    case 4096:
        return BN_get_rfc3526_prime_4096(nullptr);
    default:
        return nullptr;
    }
}

// Builds p with g = 2 and no q. Once DH_set0_pqg succeeds the DH owns both numbers; on any earlier
// failure all three are freed so nothing leaks.
DH *make_parameters(int bits) {
    BIGNUM *p = prime_for(bits);
    BIGNUM *g = BN_new();
    DH *dh = DH_new();
    if (!p || !g || !dh || !BN_set_word(g, 2) || !DH_set0_pqg(dh, p, nullptr, g)) {
        BN_free(p);
        BN_free(g);
        DH_free(dh);
        return nullptr;
    }
    return dh;
}

DH *dh_trampoline(SSL *ssl, int is_export, int key_length) {
    return get_tmp_dh_callback(ssl, is_export, key_length);
}

} // namespace

SSL_CTX *vond_ssl_context() {
    return current_context;
}
const char *vond_ssl_cipher_list() {
    return cipher_list;
}
void vond_ssl_set_cipher_list_with_anonymous() {
    cipher_list = "aNULL:HIGH:@STRENGTH";
}
void vond_ssl_set_cipher_list_high() {
    cipher_list = "HIGH:@STRENGTH";
}
void vond_ssl_set_cipher_list_without_anonymous() {
    cipher_list = "HIGH:@STRENGTH:!aNULL";
}

// Sets the expected identity on one TLS object before its handshake. Returns 0 for a null or empty
// name, or when OpenSSL refuses the name; in that case the error queue is cleared and verification
// is left as it was.
int vond_ssl_require_peer_name(SSL *ssl, const char *server_name) {
    if (!ssl || !server_name || !server_name[0]) return 0;
    int named;
    if (is_dotted_quad(server_name)) {
        // An address is checked against the certificate's IP entries and is
        // never sent as SNI.
        named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), server_name) == 1;
    } else {
        // A wildcard counts only as a whole left-most label: *.example.org can match,
        // w*.example.org cannot.
        SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        named =
            SSL_set_tlsext_host_name(ssl, server_name) == 1 && SSL_set1_host(ssl, server_name) == 1;
    }
    if (!named) {
        ERR_clear_error();
        return 0;
    }
    // Peer verification is switched on only once the name is in place; the null callback leaves
    // the verdict to OpenSSL's chain check.
    SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
    return 1;
}

// NULL paths are dropped; each call appends, so adding the same path twice loads it twice.
void vond_ssl_add_certificate_chain_file(const char *path) {
    if (path) chain_files.push_back(path);
}
void vond_ssl_add_extra_certificate_chain_file(const char *path) {
    if (path) extra_chain_files.push_back(path);
}
void vond_ssl_add_certificate_file(const char *path) {
    if (path) certificate_files.push_back(path);
}
void vond_ssl_add_private_key_file(const char *path) {
    if (path) private_key_files.push_back(path);
}
void vond_ssl_set_static_certificate(const char *pem) {
    static_certificate.reset(pem ? new std::string(pem) : nullptr);
}
void vond_ssl_set_static_private_key(const char *pem) {
    static_private_key.reset(pem ? new std::string(pem) : nullptr);
}
void vond_ssl_clear_server_credentials() {
    chain_files.clear();
    extra_chain_files.clear();
    certificate_files.clear();
    private_key_files.clear();
    static_certificate.reset();
    static_private_key.reset();
}
void vond_ssl_set_extra_initialisation(void (*function)(SSL_CTX *)) {
    extra_initialisation = function;
}
void vond_ssl_set_info_callback(void (*callback)(const SSL *, int, int)) {
    info_callback = callback;
    // Also applied to a live context, so its later handshakes report through the new callback.
    if (current_context) SSL_CTX_set_info_callback(current_context, callback);
}

int init_ssl() {
    // Writes to a socket the peer has closed then fail with EPIPE instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);

    const SSL_METHOD *method = TLS_method();
    if (!method) return fail("Error in init_ssl(), unable to allocate method?");
    SSL_CTX *context = SSL_CTX_new(method);
    if (!context) return fail("Error in init_ssl(), unable to allocate context?");
    // Sockets made from now on take the new context; live ones hold a
    // reference to the old one.
    SSL_CTX_free(current_context);
    current_context = context;

    // SSL_CTX_set_options returns the resulting option mask, so the bit is checked in that mask.
    if (!(SSL_CTX_set_options(context, SSL_OP_NO_SSLv3) & SSL_OP_NO_SSLv3))
        return fail("Error in init_ssl(), unable to set SSL options to disable SSLv3.");
    if (!SSL_CTX_set_cipher_list(context, cipher_list))
        return fail("Error in init_ssl(), unable to set cipher suite?");
    // The anchors for verifying servers: the system trust store (honours
    // SSL_CERT_FILE and SSL_CERT_DIR).
    SSL_CTX_set_default_verify_paths(context);
    // Runs after the cipher list and the trust store are set, so it can override them.
    if (extra_initialisation) extra_initialisation(context);
    SSL_CTX_set_tmp_dh_callback(context, dh_trampoline);
    if (info_callback) SSL_CTX_set_info_callback(context, info_callback);

    // Loaded in a fixed order: chains, extra chains, single certificates, then keys, each list in
    // the order it was added. The first file that fails ends init_ssl with 0.
    for (const std::string &path : chain_files)
        if (SSL_CTX_use_certificate_chain_file(context, path.c_str()) != 1)
            return fail_with_file(
                "Error in init_ssl(), unable to load server certificate chain from file '%s'.",
                path);
    for (const std::string &path : extra_chain_files)
        if (!load_extra_chain_file(context, path))
            return fail_with_file("Error in init_ssl(), unable to load server extra certificate "
                                  "chain from file '%s'.",
                                  path);
    for (const std::string &path : certificate_files)
        if (SSL_CTX_use_certificate_file(context, path.c_str(), SSL_FILETYPE_PEM) != 1)
            return fail_with_file(
                "Error in init_ssl(), unable to load server certificate from file '%s'.", path);
    for (const std::string &path : private_key_files)
        if (SSL_CTX_use_PrivateKey_file(context, path.c_str(), SSL_FILETYPE_PEM) != 1)
            return fail_with_file(
                "Error in init_ssl(), unable to load server private key from file '%s'.", path);

    if (static_certificate) {
        // A read-only view of the stored text, freed straight after parsing.
        BIO *bio = BIO_new_mem_buf(static_certificate->data(), (int)static_certificate->size());
        X509 *certificate = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
        BIO_free(bio);
        if (!certificate) return fail("Unable to read static certificate.");
        // The context takes its own reference, so the parsed copy is freed either way.
        int ok = SSL_CTX_use_certificate(context, certificate);
        X509_free(certificate);
        if (ok != 1) return fail("Unable to load static certificate.");
    }
    if (static_private_key) {
        BIO *bio = BIO_new_mem_buf(static_private_key->data(), (int)static_private_key->size());
        EVP_PKEY *key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
        BIO_free(bio);
        if (!key) return fail("Unable to read static private key.");
        int ok = SSL_CTX_use_PrivateKey(context, key);
        EVP_PKEY_free(key);
        if (ok != 1) return fail("Unable to load static private key.");
    }
    return 1;
}

// Finds the slot with exactly key_length bits and builds its parameters on first use under the
// mutex, so one slot is never built twice. The cache keeps ownership of the returned DH, and a
// failed build leaves the slot NULL for a later retry. Example: 2048 bits reaches the fifth slot,
// is built once from the RFC 3526 prime, and later 2048 requests get that same object.
DH *get_tmp_dh_callback(SSL *, int is_export, int key_length) {
    char line[160];
    // Lengths below 1024 are only noted; 512 and 768 bits are still served.
    if (key_length < 1024) {
        snprintf(line, sizeof line,
                 "Warning in get_tmp_dh_callback(), requested short key length %4d, export %d.",
                 key_length, is_export);
        library_log_message(line, vond_log_notice, vond_log_tls);
    }
    for (dh_slot &slot : dh_cache) {
        if (slot.bits != key_length) continue;
        vond_mutex_lock hold(dh_mutex);
        if (!slot.parameters) slot.parameters = make_parameters(key_length);
        return slot.parameters;
    }
    snprintf(line, sizeof line,
             "Warning in get_tmp_dh_callback(), unsupported key length %4d, export %d.", key_length,
             is_export);
    library_log_message(line, vond_log_warning, vond_log_tls);
    return nullptr;
}
