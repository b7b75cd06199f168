/*
 * Tests is_dotted_quad and the static resolve and lookup of vond_dns_cache. It covers which texts
 * count as four plain decimal numbers, and that leading zeros or "0x" are refused rather than read
 * in another base. It also shows that literal addresses bypass the cache while each name adds one
 * node.
 */
#include "net/dns_cache.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(dns_cache, dotted_quads) {
    for (const char *yes : {"10.0.0.1", "127.0.0.1", "255.255.255.255", "0.0.0.0"})
        EXPECT_EQ(is_dotted_quad(yes), 1) << yes;
    // Each refused text breaks one rule: too few or too many parts, a part above 255, an empty
    // part, letters or a sign, a trailing space, or a zero in front of other digits.
    for (const char *no : {"10.0.0", "1.2.3.4.5", "256.1.1.1", "1.2.3.256", "1..2.3", "1.2.3.",
                           "a.b.c.d", "+1.2.3.4", "localhost", "", "1.2.3.4 ", "010.0.0.1",
                           "10.0.0.01", "127.00.0.1", "0x7f.0.0.1"})
        EXPECT_EQ(is_dotted_quad(no), 0) << no;
    EXPECT_EQ(is_dotted_quad(nullptr), 0);
}

// The resolver reads a leading zero as octal (and "0x" as hexadecimal): such
// text is refused, never connected to another address.
TEST(dns_cache, numbers_with_leading_zeros_are_refused_not_read_as_octal) {
    sockaddr_in address = {};
    // address is cleared before each text, so the zero checks prove that neither resolve (which
    // gives 0) nor lookup (which gives nonzero) wrote an address.
    for (const char *text : {"010.0.0.1", "0177.0.0.1", "127.0.0.01", "0x7f.1", "00"}) {
        address = {};
        EXPECT_EQ(vond_dns_cache::resolve(text, &address), 0) << text;
        EXPECT_EQ(address.sin_addr.s_addr, 0u) << text;
        EXPECT_NE(vond_dns_cache::lookup(text, &address), 0) << text;
        EXPECT_EQ(address.sin_addr.s_addr, 0u) << text;
    }
    // A zero on its own is a zero.
    EXPECT_EQ(vond_dns_cache::resolve("10.0.0.1", &address), 1);
    EXPECT_EQ(address.sin_addr.s_addr, inet_addr("10.0.0.1"));
}

TEST(dns_cache, addresses_need_no_lookup_and_names_are_cached_once) {
    // Node counts are compared with the count at the start, so nodes left by earlier tests do not
    // matter.
    int nodes = vond_dns_cache::node_count();
    sockaddr_in address = {};
    EXPECT_EQ(vond_dns_cache::lookup("10.0.0.1", &address), 0);
    EXPECT_EQ(address.sin_addr.s_addr, inet_addr("10.0.0.1"));
    EXPECT_EQ(vond_dns_cache::node_count(), nodes);

    // A name goes through the resolver and adds exactly one node; the second lookup leaves the
    // count unchanged, so it is answered from that node.
    EXPECT_EQ(vond_dns_cache::lookup("localhost", &address), 0);
    EXPECT_EQ(address.sin_family, AF_INET);
    EXPECT_EQ(address.sin_addr.s_addr, inet_addr("127.0.0.1"));
    EXPECT_EQ(vond_dns_cache::node_count(), nodes + 1);
    address = {};
    EXPECT_EQ(vond_dns_cache::lookup("localhost", &address), 0); // from the cache
    EXPECT_EQ(address.sin_addr.s_addr, inet_addr("127.0.0.1"));
    EXPECT_EQ(vond_dns_cache::node_count(), nodes + 1);
}

TEST(dns_cache, long_names_find_their_node_again) {
    // A single label over 63 characters: refused by the resolver without a query.
    std::string name(200, 'q');
    int nodes = vond_dns_cache::node_count();
    sockaddr_in address = {};
    // Both failed lookups of the same name leave a single new node between them, so a name that
    // fails is still stored once and found again.
    EXPECT_NE(vond_dns_cache::lookup(name.c_str(), &address), 0);
    EXPECT_NE(vond_dns_cache::lookup(name.c_str(), &address), 0);
    EXPECT_EQ(vond_dns_cache::node_count(), nodes + 1);

    // A 256-character name fails without adding a node, and a null name gives exactly 2, a code of
    // its own among the failures.
    std::string too_long(256, 'q');
    EXPECT_NE(vond_dns_cache::lookup(too_long.c_str(), &address), 0);
    EXPECT_EQ(vond_dns_cache::node_count(), nodes + 1);
    EXPECT_EQ(vond_dns_cache::lookup(nullptr, &address), 2);
}

} // namespace
