// The orders the phone sends, byte for byte, and the configuration key.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "utility/broadcast_server.h"
#include "utility/lan_search_orders.h"

namespace {

// Every expected order is built as k_head, then line() results, then k_tail, so the framing here
// must match the writer's byte for byte.
const std::string k_head = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<Message>\n";
const std::string k_tail = "</Message>\n";

// A null text gives a self-closing child such as "    <SN />\n". Any non-null text, even an empty
// one, gives an open and close pair, so line("IP", "") is "    <IP></IP>\n".
std::string line(const std::string& name, const char* text) {
    if (!text) return "    <" + name + " />\n";
    return "    <" + name + ">" + text + "</" + name + ">\n";
}

// These are the addresses the multicast and reset orders echo back as IP, MASK and GATEWAY.
_LOCAL_NET_INFO phone_net() {
    return _LOCAL_NET_INFO{"192.168.1.23", "255.255.255.0", "192.168.1.1"};
}

// The names of the children of Message, in order.
std::vector<std::string> child_names(const std::string& order) {
    std::vector<std::string> names;
    // Starting at the Message line skips the XML declaration. If Message is absent, find returns
    // npos, and the loop's search from npos also returns npos, so the result is empty.
    std::size_t at = order.find("<Message>\n");
    while ((at = order.find("\n    <", at)) != std::string::npos) {
        // Six is the length of "\n    <", so at points at the name's first byte. The name ends at
        // the space of a self-closing child or at '>': "\n    <SN />" yields "SN". The closing
        // Message tag has no indent and is never matched.
        at += 6;
        const std::size_t end = order.find_first_of(" >", at);
        names.push_back(order.substr(at, end - at));
    }
    return names;
}

TEST(LanOrders, BroadcastSearchIsExactlyTheNinetyByteOrder) {
    const std::string order = make_broadcast_search_order();
    EXPECT_EQ(order, k_head + line("Order", "DevConfig") + k_tail);
    // The size is the 50-byte head (40-byte declaration line plus "<Message>\n"), 29 bytes for the
    // Order line and the 11-byte tail: 50 + 29 + 11 = 90.
    EXPECT_EQ(order.size(), 90u);
    EXPECT_EQ(order.back(), '\n');
    // The order must hold no embedded NUL, so its size counts text bytes only.
    EXPECT_EQ(order.find('\0'), std::string::npos);
}

TEST(LanOrders, MulticastSearchCarriesThePhonesNetwork) {
    // The multicast order is the broadcast one plus IP, MASK and GATEWAY, in that order, right
    // after Order.
    EXPECT_EQ(make_multicast_search_order(phone_net()),
              k_head + line("Order", "DevConfig") + line("IP", "192.168.1.23") +
                  line("MASK", "255.255.255.0") + line("GATEWAY", "192.168.1.1") + k_tail);
}

TEST(LanOrders, ResetIpWritesNullTextsAsEmptyElementsAndEmptyTextsAsPairs) {
    // A value-initialised record has every text pointer null, so all five children from SN to
    // SETGATEWAY are expected self-closing.
    const _RESET_IP_INL nulls{};
    EXPECT_EQ(make_reset_ip_order(phone_net(), nulls),
              k_head + line("Order", "DevConfig") + line("IP", "192.168.1.23") +
                  line("MASK", "255.255.255.0") + line("GATEWAY", "192.168.1.1") +
                  line("SN", nullptr) + line("CONFLICTIP", nullptr) + line("SETIP", nullptr) +
                  line("SETMASK", nullptr) + line("SETGATEWAY", nullptr) + k_tail);

    // This mixes the three cases. SN has text, CONFLICTIP has an empty text and gives a pair, and
    // SETMASK is null and stays self-closing.
    const _RESET_IP_INL some{"QV01", "", "192.168.1.50", nullptr, "192.168.1.1"};
    const std::string order = make_reset_ip_order(phone_net(), some);
    EXPECT_NE(order.find(line("SN", "QV01")), std::string::npos);
    EXPECT_NE(order.find("    <CONFLICTIP></CONFLICTIP>\n"), std::string::npos);
    EXPECT_NE(order.find(line("SETMASK", nullptr)), std::string::npos);
}

TEST(LanOrders, ConfigurationChildrenFollowTheType) {
    struct case_t {
        int32_t type;
        std::vector<std::string> children;
    };
    // Every configuration order starts with Order, IP, Mac, WifiMac and ends with Time, Key. Type
    // 0 adds SN and DevKey, 1 adds Lot and 2 adds the three update children. Other types such as 7
    // or -1 add nothing, even though every field is filled.
    const case_t cases[] = {
        {0, {"Order", "IP", "Mac", "WifiMac", "SN", "DevKey", "Time", "Key"}},
        {1, {"Order", "IP", "Mac", "WifiMac", "Lot", "Time", "Key"}},
        {2, {"Order", "IP", "Mac", "WifiMac", "UpdateType", "UpdateFile", "Md5", "Time", "Key"}},
        {7, {"Order", "IP", "Mac", "WifiMac", "Time", "Key"}},
        {-1, {"Order", "IP", "Mac", "WifiMac", "Time", "Key"}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.type);
        // Mac and WifiMac stay null here, so Mac must still appear, as a self-closing element,
        // rather than be dropped.
        _CONFIG_SN_LOT_UPDATE_INFO config{};
        config.ip = "192.168.1.10";
        config.type = c.type;
        config.sn = "QV01";
        config.dev_key = "DK";
        config.lot = "L7";
        // A negative update type checks that the number is written signed, as "-3".
        config.update_type = -3;
        config.update_file = "fw.bin";
        config.md5 = "abc";
        const std::string order = make_config_order(config, "20240102030405");
        EXPECT_EQ(child_names(order), c.children);
        // rfind with position 0 can match only at the start, so this checks the order begins with
        // the declaration.
        EXPECT_EQ(order.rfind(k_head, 0), 0u);
        EXPECT_NE(order.find(line("Order", "SetConfig")), std::string::npos);
        EXPECT_NE(order.find(line("Mac", nullptr)), std::string::npos) << "a null mac";
        if (c.type == 2) {
            EXPECT_NE(order.find(line("UpdateType", "-3")), std::string::npos);
        }
    }
}

TEST(LanOrders, ConfigurationTimeAndKeyAreTheSaltedDigestOfIpAndTime) {
    _CONFIG_SN_LOT_UPDATE_INFO config{};
    config.ip = "192.168.1.10";
    config.type = 1;
    config.mac = "00:11:22:33:44:55";
    // The characters '<' and '&' check that texts are written as XML entities.
    config.lot = "a<b&c";
    const std::string order = make_config_order(config, "20240102030405");
    EXPECT_NE(order.find(line("Time", "20240102030405")), std::string::npos);
    // The same fixed key is expected from make_lan_config_key below for this ip and time, which
    // ties the Key child to those two inputs.
    EXPECT_NE(order.find(line("Key", "4360BBF26F9D6AACA09DB2D552EB30FB")), std::string::npos);
    EXPECT_NE(order.find(line("Lot", "a&lt;b&amp;c")), std::string::npos) << "texts are escaped";
    EXPECT_NE(order.find(line("Mac", "00:11:22:33:44:55")), std::string::npos);
}

TEST(LanOrders, KeyVectorAndItsInputs) {
    EXPECT_EQ(make_lan_config_key("192.168.1.10", "20240102030405"),
              "4360BBF26F9D6AACA09DB2D552EB30FB");
    const std::string base = make_lan_config_key("192.168.1.10", "20240102030405");
    // Changing either the ip or the time by one character must change the key.
    EXPECT_NE(make_lan_config_key("192.168.1.11", "20240102030405"), base);
    EXPECT_NE(make_lan_config_key("192.168.1.10", "20240102030406"), base);
    // A missing ip counts as empty instead of crashing.
    EXPECT_EQ(make_lan_config_key(nullptr, "20240102030405"),
              make_lan_config_key("", "20240102030405"));
    // Each character of the key is a digit or an upper-case letter from A to F.
    for (char c : base) EXPECT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << c;
}

TEST(LanOrders, TimeIsFourteenDigits) {
    const std::string t = time2string();
    ASSERT_EQ(t.size(), 14u);
    for (char c : t) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c))) << t;
    // Comparing the four-character prefix as a string works because both sides are four digits.
    EXPECT_GE(t.substr(0, 4), "2024");
}

TEST(LanOrders, DirectedBroadcastAddress) {
    struct case_t {
        const char* ip;
        const char* mask;
        const char* broadcast;  // null: not computable
    };
    const case_t cases[] = {
        {"192.168.1.23", "255.255.255.0", "192.168.1.255"},
        {"192.168.5.9", "255.255.252.0", "192.168.7.255"},
        {"127.0.0.1", "255.0.0.0", "127.255.255.255"},
        {"10.1.2.3", "255.255.255.255", "10.1.2.3"},
        {"192.168.1.23", "", nullptr},
        {"192.168.1", "255.255.255.0", nullptr},
        {nullptr, "255.255.255.0", nullptr},
        {"fe80::1", "255.255.255.0", nullptr},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(std::string(c.ip ? c.ip : "(null)") + "/" + c.mask);
        // The 32 bytes hold any dotted IPv4 text, and out is only compared when true is returned.
        char out[32] = {};
        const bool ok = lan_broadcast_address(c.ip, c.mask, out);
        EXPECT_EQ(ok, c.broadcast != nullptr);
        if (c.broadcast) {
            EXPECT_STREQ(out, c.broadcast);
        }
    }
}

}  // namespace
