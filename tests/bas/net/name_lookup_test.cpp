#include "bas/net/name_lookup.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/fake_lookup.h"

namespace {

using net_test::fake_lookup;

TEST(NameLookup, NumericHostsSkipTheLookupOtherTextsGoThroughIt) {
    fake_lookup lookup(fake_lookup::names_t{
        {"camera.test", "127.0.0.9"}, {"odd.test", "not an address"}, {"0.0.0.0", "0.0.0.0"}});
    struct case_t {
        const char* host;
        bool resolves;
        const char* address;
        int lookups;
    } cases[] = {
        {"127.0.0.1", true, "127.0.0.1", 0},
        {"::1", true, "::1", 0},
        {"camera.test", true, "127.0.0.9", 1},
        {"odd.test", false, nullptr, 1},
        {"no.such.host.test", false, nullptr, 1},
        {"0.0.0.0", false, nullptr, 1},
        {"", false, nullptr, 1},
        {nullptr, false, nullptr, 0},
    };
    // The expected lookup count accumulates over the cases, since the fake counts every call since
    // it was made.
    int lookups = 0;
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.host ? c.host : "(null)");
        boost::asio::ip::address a;
        EXPECT_EQ(net_resolve_host(c.host, a), c.resolves);
        if (c.resolves) {
            EXPECT_EQ(a.to_string(), c.address);
        }
        lookups += c.lookups;
        EXPECT_EQ(lookup.calls(), lookups);
    }
    // The blocking connect takes an answer of 0.0.0.0 as it is.
    boost::asio::ip::address a;
    EXPECT_TRUE(net_resolve_host("0.0.0.0", a, true));
    EXPECT_EQ(a.to_string(), "0.0.0.0");
}

TEST(NameLookup, PlatformLookupOfANumericTextNeedsNoQuery) {
    char text[k_address_text_size];
    ASSERT_TRUE(net_platform_lookup("127.0.0.1", text, sizeof text));
    EXPECT_STREQ(text, "127.0.0.1");
    EXPECT_FALSE(net_platform_lookup(nullptr, text, sizeof text));
    EXPECT_FALSE(net_platform_lookup("127.0.0.1", text, 4)) << "the answer does not fit";
}

TEST(NameLookup, AddressTextIsCutToTheAreaAndAlwaysTerminated) {
    const auto v6 = boost::asio::ip::make_address("ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255");
    char text[k_address_text_size + 4];
    std::memset(text, 'x', sizeof text);
    // The longest textual form of an IPv6 address must fit within k_address_text_size along with
    // its terminator.
    net_copy_address_text(v6, text, k_address_text_size);
    EXPECT_EQ(std::strlen(text), v6.to_string().size());
    EXPECT_LT(std::strlen(text), k_address_text_size);
    char small[8];
    std::memset(small, 'x', sizeof small);
    // Eight bytes hold seven characters plus the terminator, so the text is cut to its first 7
    // characters.
    net_copy_address_text(v6, small, sizeof small);
    EXPECT_EQ(std::string(small), v6.to_string().substr(0, 7));
}

}  // namespace
