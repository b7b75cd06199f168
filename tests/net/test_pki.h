// Throw-away certificates for loopback TLS tests and benchmarks: a trusted CA,
// an untrusted CA and leaf certificates (EC P-256) made with the OpenSSL API
// at run time. trust_in_environment() writes the trusted CA to a temporary
// folder and points SSL_CERT_FILE/SSL_CERT_DIR at it, so the production code
// path (the default verify paths) is what gets tested. Header-only so that
// the benchmarks can use it too.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

struct test_pem_pair {
    std::string certificate;
    std::string private_key;
};

class test_pki {
  public:
    struct authority {
        EVP_PKEY *key = nullptr;
        X509 *certificate = nullptr;
    };

    authority trusted_ca;
    authority untrusted_ca;
    std::string folder;       // temporary folder holding ca.pem
    std::string ca_file;      // the trusted CA in PEM form
    test_pem_pair localhost;  // "localhost" leaf from the trusted CA
    test_pem_pair expired;    // "localhost" leaf whose validity ended yesterday
    test_pem_pair untrusted;  // "localhost" leaf from the untrusted CA
    test_pem_pair other_host; // leaf for "other.example" from the trusted CA

    // The process-wide instance, made on first use.
    static test_pki &instance() {
        static test_pki pki;
        return pki;
    }

    // Must run before the TLS context is made.
    void trust_in_environment() const {
        setenv("SSL_CERT_FILE", ca_file.c_str(), 1);
        setenv("SSL_CERT_DIR", folder.c_str(), 1);
    }

    static std::string pem_of(X509 *certificate) {
        BIO *bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, certificate);
        return drain(bio);
    }
    static std::string pem_of(EVP_PKEY *key) {
        BIO *bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
        return drain(bio);
    }

    // A leaf for names (a subjectAltName list such as "DNS:localhost"),
    // valid from days_from..days_to relative to now.
    test_pem_pair make_leaf(const authority &issuer, const char *common_name, const char *names,
                            int days_from, int days_to) {
        EVP_PKEY *key = EVP_EC_gen("P-256");
        X509 *certificate = make_certificate(key, common_name, &issuer, names, days_from, days_to);
        test_pem_pair pair{pem_of(certificate), pem_of(key)};
        X509_free(certificate);
        EVP_PKEY_free(key);
        return pair;
    }

    ~test_pki() {
        for (authority *a : {&trusted_ca, &untrusted_ca}) {
            X509_free(a->certificate);
            EVP_PKEY_free(a->key);
        }
        unlink(ca_file.c_str());
        rmdir(folder.c_str());
    }

  private:
    test_pki() {
        char pattern[] = "/tmp/qm_pki_XXXXXX";
        folder = mkdtemp(pattern) ? pattern : "/tmp";
        trusted_ca = make_authority("Quellmoor Test CA");
        untrusted_ca = make_authority("Quellmoor Untrusted CA");
        ca_file = folder + "/ca.pem";
        if (FILE *f = fopen(ca_file.c_str(), "w")) {
            std::string pem = pem_of(trusted_ca.certificate);
            fwrite(pem.data(), 1, pem.size(), f);
            fclose(f);
        }
        localhost = make_leaf(trusted_ca, "localhost", "DNS:localhost", -1, 30);
        expired = make_leaf(trusted_ca, "localhost", "DNS:localhost", -3, -1);
        untrusted = make_leaf(untrusted_ca, "localhost", "DNS:localhost", -1, 30);
        other_host = make_leaf(trusted_ca, "other.example", "DNS:other.example", -1, 30);
    }

    static std::string drain(BIO *bio) {
        char *data = nullptr;
        long n = BIO_get_mem_data(bio, &data);
        std::string text(data, (size_t)n);
        BIO_free(bio);
        return text;
    }

    static void add_extension(X509 *certificate, X509 *issuer, int nid, const char *value) {
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
        X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        if (extension) {
            X509_add_ext(certificate, extension, -1);
            X509_EXTENSION_free(extension);
        }
    }

    static X509 *make_certificate(EVP_PKEY *key, const char *common_name, const authority *issuer,
                                  const char *names, int days_from, int days_to) {
        static long serial = 1;
        X509 *certificate = X509_new();
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
        X509_gmtime_adj(X509_getm_notBefore(certificate), (long)days_from * 86400);
        X509_gmtime_adj(X509_getm_notAfter(certificate), (long)days_to * 86400);
        X509_set_pubkey(certificate, key);
        X509_NAME *name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, (const unsigned char *)common_name, -1,
                                   -1, 0);
        X509 *issuer_certificate = issuer ? issuer->certificate : certificate;
        X509_set_issuer_name(certificate, X509_get_subject_name(issuer_certificate));
        if (issuer) {
            add_extension(certificate, issuer_certificate, NID_basic_constraints,
                          "critical,CA:FALSE");
            add_extension(certificate, issuer_certificate, NID_key_usage,
                          "critical,digitalSignature");
            add_extension(certificate, issuer_certificate, NID_ext_key_usage, "serverAuth");
            add_extension(certificate, issuer_certificate, NID_subject_alt_name, names);
        } else {
            add_extension(certificate, certificate, NID_basic_constraints, "critical,CA:TRUE");
            add_extension(certificate, certificate, NID_key_usage, "critical,keyCertSign,cRLSign");
            add_extension(certificate, certificate, NID_subject_key_identifier, "hash");
        }
        X509_sign(certificate, issuer ? issuer->key : key, EVP_sha256());
        return certificate;
    }

    static authority make_authority(const char *common_name) {
        authority a;
        a.key = EVP_EC_gen("P-256");
        a.certificate = make_certificate(a.key, common_name, nullptr, nullptr, -1, 3650);
        return a;
    }
};

// A TLS server context that presents the given certificate and key; the
// caller frees it with SSL_CTX_free.
inline SSL_CTX *test_server_context(const test_pem_pair &pem) {
    SSL_CTX *context = SSL_CTX_new(TLS_server_method());
    BIO *cert = BIO_new_mem_buf(pem.certificate.data(), (int)pem.certificate.size());
    BIO *key = BIO_new_mem_buf(pem.private_key.data(), (int)pem.private_key.size());
    X509 *x = PEM_read_bio_X509(cert, nullptr, nullptr, nullptr);
    EVP_PKEY *k = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr);
    SSL_CTX_use_certificate(context, x);
    SSL_CTX_use_PrivateKey(context, k);
    X509_free(x);
    EVP_PKEY_free(k);
    BIO_free(cert);
    BIO_free(key);
    return context;
}
