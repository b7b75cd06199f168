/*
 * Checks that init_ssl reports, with the cause, server credentials it cannot load, and that
 * get_tmp_dh_callback hands back one cached parameter set per supported key length, nullptr and a
 * warning for any other length.
 */
#include "net/tls_context.h"

#include <gtest/gtest.h>

#include "tests/net/tls_test_peer.h"

namespace {

TEST(tls_context, a_missing_certificate_file_fails_with_its_name) {
    // With no credentials set, init_ssl still returns 1 and leaves a context behind.
    vond_ssl_clear_server_credentials();
    EXPECT_EQ(init_ssl(), 1);
    EXPECT_NE(vond_ssl_context(), nullptr);

    test_log_capture log;
    vond_ssl_add_certificate_file("/nonexistent/quellmoor-cert.pem");
    EXPECT_EQ(init_ssl(), 0);
    EXPECT_TRUE(log.contains("Error in init_ssl(), unable to load server certificate from file "
                             "'/nonexistent/quellmoor-cert.pem'."))
        << log.text();
    vond_ssl_clear_server_credentials();

    vond_ssl_set_static_certificate("not a certificate");
    EXPECT_EQ(init_ssl(), 0);
    EXPECT_TRUE(log.contains("Unable to read static certificate."));
    vond_ssl_clear_server_credentials();
}

TEST(tls_context, dh_parameters_are_cached_per_supported_length) {
    test_log_capture log;
    DH *first = get_tmp_dh_callback(nullptr, 0, 2048);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(get_tmp_dh_callback(nullptr, 0, 2048), first);
    // 2000 is not among the supported lengths, so no parameters come back.
    EXPECT_EQ(get_tmp_dh_callback(nullptr, 0, 2000), nullptr);
    EXPECT_TRUE(
        log.contains("Warning in get_tmp_dh_callback(), unsupported key length 2000, export 0."));
    // Export with 768 bits still yields parameters, only with a warning about the short length.
    EXPECT_NE(get_tmp_dh_callback(nullptr, 1, 768), nullptr);
    EXPECT_TRUE(log.contains(
        "Warning in get_tmp_dh_callback(), requested short key length  768, export 1."));
    for (int bits : {512, 1024, 1536, 3072, 4096})
        EXPECT_NE(get_tmp_dh_callback(nullptr, 0, bits), nullptr) << bits;
}

} // namespace
