// Reading cameras' answers into result records: cuts, quotes, defaults, the
// Url, and the datagram path around the reader.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/search_fixture.h"
#include "utility/lan_search_reply.h"
#include "utility/search_server.h"

namespace {

// Each parse starts from a zeroed record and requires parse_body to return 0. Callers then read
// fields through LAN_TEXT and lan_test::num.
_DEVICE_SEARCH_RES_INL parse(const std::string& text) {
    _DEVICE_SEARCH_RES_INL rec{};
    EXPECT_EQ(search_server_t::parse_body(text.c_str(), &rec), 0);
    return rec;
}

// Children are joined with no whitespace between them, and the root is Message under the same
// declaration the orders use.
std::string message(const std::string& children) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<Message>" + children + "</Message>\n";
}

std::string element(const std::string& name, const std::string& text) {
    return "<" + name + ">" + text + "</" + name + ">";
}

// Every byte is compared with a value-initialised record, padding included. A match shows the
// reader wrote nothing.
bool all_zero(const _DEVICE_SEARCH_RES_INL& rec) {
    static const _DEVICE_SEARCH_RES_INL zero{};
    return std::memcmp(&rec, &zero, sizeof rec) == 0;
}

TEST(LanReply, EveryElementLandsInItsField) {
    const _DEVICE_SEARCH_RES_INL rec = parse(
        message(element("DevName", "Front Door") + element("DevType", "IPC") +
                element("SN", "QV01") + element("KEY", "K9") + element("IPStatus", "2") +
                element("Url", "http://192.168.1.10:80/") + element("MUrl", "rtsp://m") +
                element("VideoChannel", "4") + element("Upnp", "1") + element("Mac", "00:11") +
                element("WifiMac", "22:33") + element("Ver", "V2") + element("Update", "3") +
                element("Lot", "L7") + element("ChannelName", "a,b")));
    EXPECT_EQ(LAN_TEXT(rec, dev_name), "Front Door");
    EXPECT_EQ(LAN_TEXT(rec, dev_type), "IPC");
    EXPECT_EQ(LAN_TEXT(rec, sn), "QV01");
    EXPECT_EQ(LAN_TEXT(rec, key), "K9");
    EXPECT_EQ(lan_test::num(rec.ip_status), 2);
    EXPECT_EQ(lan_test::num(rec.port), 80);
    EXPECT_EQ(LAN_TEXT(rec, ip), "192.168.1.10");
    EXPECT_EQ(LAN_TEXT(rec, murl), "rtsp://m");
    EXPECT_EQ(lan_test::num(rec.video_channel), 4);
    EXPECT_EQ(LAN_TEXT(rec, upnp), "1");
    EXPECT_EQ(LAN_TEXT(rec, mac), "00:11");
    EXPECT_EQ(LAN_TEXT(rec, wifi_mac), "22:33");
    EXPECT_EQ(LAN_TEXT(rec, ver), "V2");
    EXPECT_EQ(lan_test::num(rec.update), 3);
    EXPECT_EQ(LAN_TEXT(rec, lot), "L7");
    EXPECT_EQ(LAN_TEXT(rec, channel_name), "a,b");
    EXPECT_EQ(LAN_TEXT(rec, sender_ip), "") << "the reader never sets the sender";
}

TEST(LanReply, TextsAreCutToTheirFieldsLessOne) {
    // Each text is longer than its field. The lengths kept (63, 19, 259 and 63) show that dev_name
    // and key hold 64 bytes, mac 20 and channel_name 260, each ending in a NUL.
    const _DEVICE_SEARCH_RES_INL rec = parse(message(
        element("DevName", std::string(70, 'n')) + element("Mac", std::string(25, 'm')) +
        element("ChannelName", std::string(300, 'c')) + element("KEY", std::string(64, 'k'))));
    EXPECT_EQ(LAN_TEXT(rec, dev_name), std::string(63, 'n'));
    EXPECT_EQ(rec.dev_name[63], '\0');
    EXPECT_EQ(LAN_TEXT(rec, mac), std::string(19, 'm'));
    EXPECT_EQ(rec.mac[19], '\0');
    EXPECT_EQ(LAN_TEXT(rec, channel_name), std::string(259, 'c'));
    EXPECT_EQ(LAN_TEXT(rec, key), std::string(63, 'k'));
    EXPECT_EQ(rec.wifi_mac[0], '\0') << "the cut did not spill into the next field";
}

TEST(LanReply, EmptyElementsAndQuotes) {
    struct case_t {
        std::string xml;  // the DevName element
        std::string dev_name;
    };
    // An empty text, whether from a pair, a self-closing element or a quoted "", reads as "0". A
    // surrounding pair of quotes is removed only when both ends are present, so a lone quote
    // stays. Entities are decoded.
    const case_t cases[] = {
        {"<DevName></DevName>", "0"},
        {"<DevName />", "0"},
        {"<DevName>\"Front Door\"</DevName>", "Front Door"},
        {"<DevName>\"Front</DevName>", "\"Front"},
        {"<DevName>Front\"</DevName>", "Front\""},
        {"<DevName>\"</DevName>", "\""},
        {"<DevName>\"\"</DevName>", "0"},
        {"<DevName>a &amp; b</DevName>", "a & b"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.xml);
        EXPECT_EQ(LAN_TEXT(parse(message(c.xml)), dev_name), c.dev_name);
    }
    // A lot or channel list without text is empty rather than "0".
    const _DEVICE_SEARCH_RES_INL rec =
        parse(message("<Lot></Lot><ChannelName /><Mac></Mac><Url></Url>"));
    EXPECT_EQ(LAN_TEXT(rec, lot), "");
    EXPECT_EQ(LAN_TEXT(rec, channel_name), "");
    EXPECT_EQ(LAN_TEXT(rec, mac), "0");
    EXPECT_EQ(lan_test::num(rec.port), 0);
    EXPECT_EQ(LAN_TEXT(rec, ip), "");
}

TEST(LanReply, NumbersReadTheirLeadingDigitsWithDefaults) {
    struct case_t {
        std::string children;
        int32_t video_channel, ip_status, update;
    };
    // A sign and leading digits are read up to the first other character, and no digits gives 0.
    // Update alone defaults to 10 when absent or empty, yet an explicit 0 is kept. Quotes are
    // removed first, so "4" in quotes gives 4, and 150 nines saturate at 2147483647.
    const case_t cases[] = {
        {"", 0, 0, 10},
        {element("VideoChannel", "12ab"), 12, 0, 10},
        {element("VideoChannel", "abc"), 0, 0, 10},
        {element("VideoChannel", "-5") + element("IPStatus", "+7"), -5, 7, 10},
        {element("Update", "") + element("IPStatus", ""), 0, 0, 10},
        {element("Update", "0"), 0, 0, 0},
        {element("Update", "\"4\""), 0, 0, 4},
        {element("VideoChannel", std::string(150, '9')), 2147483647, 0, 10},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.children);
        const _DEVICE_SEARCH_RES_INL rec = parse(message(c.children));
        EXPECT_EQ(lan_test::num(rec.video_channel), c.video_channel);
        EXPECT_EQ(lan_test::num(rec.ip_status), c.ip_status);
        EXPECT_EQ(lan_test::num(rec.update), c.update);
    }
}

TEST(LanReply, UrlGivesPortAndAddress) {
    struct case_t {
        const char* url;
        uint16_t port;
        const char* ip;
    };
    // The port keeps the low 16 bits of the number after the address, so 65616 (65536 + 80) gives
    // 80, while a number too big to read keeps 0xFFFF. Without a port the address runs to the end,
    // slash included. "a:1" yields nothing, and a 40-character host is cut to 31 characters.
    const case_t cases[] = {
        {"http://192.168.1.10:80/", 80, "192.168.1.10"},
        {"http://cam.local:8080/", 8080, "cam.local"},
        {"http://192.168.1.10:65616/", 80, "192.168.1.10"},  // low 16 bits
        {"http://192.168.1.10:99999999999/", 0xFFFF, "192.168.1.10"},
        {"http://cam/", 0, "cam/"},
        {"http://1.2.3.4", 0, "1.2.3.4"},
        // The first '/' is the last byte: the address would start past the
        // end, so it is empty instead.
        {"http:/", 0, ""},
        {"/", 0, ""},
        {"a:1", 0, ""},
        {"http://0123456789012345678901234567890123456789:80/", 80,
         "0123456789012345678901234567890"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.url);
        const _DEVICE_SEARCH_RES_INL rec = parse(message(element("Url", c.url)));
        EXPECT_EQ(lan_test::num(rec.port), c.port);
        EXPECT_EQ(LAN_TEXT(rec, ip), c.ip);
        // ip holds 32 bytes, and in every case its last byte must stay the terminator.
        EXPECT_EQ(rec.ip[31], '\0');
        EXPECT_EQ(lan_test::num(rec.video_channel), 0) << "nothing written past the address";
    }
}

TEST(LanReply, OnlyDirectChildrenOfAnyRootCount) {
    // Any root name works, not only Message. Nested elements and names in another case are
    // ignored, and of two SN children the first wins.
    EXPECT_EQ(LAN_TEXT(parse("<Reply><SN>QV01</SN></Reply>"), sn), "QV01");
    EXPECT_EQ(LAN_TEXT(parse(message("<Info><SN>QV01</SN></Info>")), sn), "");
    EXPECT_EQ(LAN_TEXT(parse(message(element("SN", "one") + element("SN", "two"))), sn), "one");
    EXPECT_EQ(LAN_TEXT(parse(message(element("sn", "lower"))), sn), "") << "names keep their case";
    // A text that reads like an element name is not the element.
    const _DEVICE_SEARCH_RES_INL rec = parse(message("DevName" + element("DevType", "IPC")));
    EXPECT_EQ(LAN_TEXT(rec, dev_name), "");
    EXPECT_EQ(LAN_TEXT(rec, dev_type), "IPC");
}

TEST(LanReply, TextsThatAreNotWholeDocuments) {
    EXPECT_TRUE(all_zero(parse("this is not xml at all"))) << "no root: every field zero";
    EXPECT_TRUE(all_zero(parse("")));
    // A cut document is read as far as it was built.
    const _DEVICE_SEARCH_RES_INL rec = parse("<Message><DevName>abc</DevName><SN>12");
    EXPECT_EQ(LAN_TEXT(rec, dev_name), "abc");
    // The DevName read before the cut is kept, and Update keeps its default of 10 because no
    // Update element was read.
    EXPECT_EQ(lan_test::num(rec.update), 10);
}

TEST(LanDatagram, OnlyTrailingWhitespaceGoes) {
    // Only trailing whitespace (spaces, CR, LF and tab) is trimmed before reading, and the sender
    // text is copied into sender_ip.
    const std::string text = message(element("DevName", "Front Door")) + "  \r\n\t ";
    _DEVICE_SEARCH_RES_INL rec{};
    EXPECT_EQ(lan_read_datagram(text.data(), text.size(), "192.168.1.64", &rec), 0);
    EXPECT_EQ(LAN_TEXT(rec, dev_name), "Front Door");
    EXPECT_EQ(LAN_TEXT(rec, sender_ip), "192.168.1.64");

    // The only space of the reply sits inside the name.
    const std::string one_space = "<Message><DevName>Front Door</DevName></Message>";
    rec = _DEVICE_SEARCH_RES_INL{};
    // A null sender leaves sender_ip empty, and any space inside the text is kept.
    lan_read_datagram(one_space.data(), one_space.size(), nullptr, &rec);
    EXPECT_EQ(LAN_TEXT(rec, dev_name), "Front Door");
    EXPECT_EQ(LAN_TEXT(rec, sender_ip), "");
}

TEST(LanDatagram, LongDatagramsAreCutAtTheTextSize) {
    // SN begins exactly where the 2048-byte text has no room left.
    std::string head = "<Message><DevName>kept</DevName><Pad>";
    const std::string pad_end = "</Pad>";
    // The pad is whatever remains after the head's opening and the closing Pad tag. With the head
    // one byte short of k_lan_reply_text_size, the terminator takes the last byte and SN falls
    // outside the text.
    head += std::string(k_lan_reply_text_size - 1 - head.size() - pad_end.size(), 'p') + pad_end;
    ASSERT_EQ(head.size(), k_lan_reply_text_size - 1);
    // The 6000 trailing spaces make the datagram far longer than the text, yet the cut document is
    // still read as far as it goes.
    const std::string datagram = head + "<SN>lost</SN></Message>" + std::string(6000, ' ');
    _DEVICE_SEARCH_RES_INL rec{};
    EXPECT_EQ(lan_read_datagram(datagram.data(), datagram.size(), "10.0.0.9", &rec), 0);
    EXPECT_EQ(LAN_TEXT(rec, dev_name), "kept");
    EXPECT_EQ(LAN_TEXT(rec, sn), "");
    EXPECT_EQ(LAN_TEXT(rec, sender_ip), "10.0.0.9");
}

TEST(LanDatagram, BytesAfterANulAndOverlongSendersAreBounded) {
    const std::string text = std::string("<Message><SN>a</SN></Message>") + '\0' + "<SN>b</SN>";
    _DEVICE_SEARCH_RES_INL rec{};
    // Reading stops at the first NUL, so the second SN is never seen. A 40-character sender is cut
    // to 31 characters, as sender_ip holds 32 bytes.
    lan_read_datagram(text.data(), text.size(), std::string(40, '7').c_str(), &rec);
    EXPECT_EQ(LAN_TEXT(rec, sn), "a");
    EXPECT_EQ(LAN_TEXT(rec, sender_ip), std::string(31, '7'));

    rec = _DEVICE_SEARCH_RES_INL{};
    // A null buffer of length 0 still returns 0 and still records the sender.
    EXPECT_EQ(lan_read_datagram(nullptr, 0, "127.0.0.1", &rec), 0);
    EXPECT_EQ(LAN_TEXT(rec, dev_name), "");
    EXPECT_EQ(LAN_TEXT(rec, sender_ip), "127.0.0.1");
}

}  // namespace
