/*
 * Tests how one raw LAN search answer becomes a LanEntry, how entries compare, the case-sensitive
 * filter over name and serial, and how the channel-name list becomes button titles and a chosen
 * channel. answer() fills the fixed-size C fields of a zeroed struct with strncpy limited to size
 * minus one, so each field stays terminated.
 */
#include "app/live/lan/lan_entry.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace qv::lan;

_LAN_DEVICE_SEARCH_RES answer(const char* sn, const char* name, const char* ip, uint16_t port,
                              uint32_t channels, const char* names) {
    _LAN_DEVICE_SEARCH_RES r{};
    std::strncpy(r.sn, sn, sizeof r.sn - 1);
    std::strncpy(r.device_name, name, sizeof r.device_name - 1);
    std::strncpy(r.ip, ip, sizeof r.ip - 1);
    std::strncpy(r.channel_name, names, sizeof r.channel_name - 1);
    r.port = port;
    r.channel_count = channels;
    return r;
}

TEST(LanEntry, ConvertsAllSixValuesAndDropsBadText) {
    const auto e = lan_entry_from(answer("SN1", "门口", "10.0.0.5", 8000, 4, "1:Door,2:Hall"));
    ASSERT_TRUE(e);
    // The port number becomes the text "8000", the count stays numeric, and the channel names are
    // kept whole, prefixes included.
    EXPECT_EQ(*e, (LanEntry{"SN1", "10.0.0.5", "8000", "门口", 4, "1:Door,2:Hall"}));

    auto bad = answer("SN1", "x", "10.0.0.5", 1, 1, "");
    // 0xC3 followed at once by the terminator is invalid UTF-8, so the whole answer is rejected
    // rather than listed with a broken name.
    bad.device_name[0] = static_cast<char>(0xC3);  // a lead byte with no continuation
    bad.device_name[1] = '\0';
    EXPECT_FALSE(lan_entry_from(bad));
    auto unterminated = answer("SN1", "x", "10.0.0.5", 1, 1, "");
    // Filling sn to its full size leaves no terminator, and lan_entry_from returns nothing for
    // such an answer.
    std::memset(unterminated.sn, 'A', sizeof unterminated.sn);
    EXPECT_FALSE(lan_entry_from(unterminated));
}

TEST(LanEntry, EqualityCoversEverySixValues) {
    const LanEntry base{"SN1", "10.0.0.5", "8000", "Cam", 1, ""};
    // Copies the base entry and changes one field, so each check differs from base in exactly one
    // of the six values.
    auto changed = [&](auto edit) {
        LanEntry e = base;
        edit(e);
        return e;
    };
    EXPECT_EQ(base, changed([](LanEntry&) {}));
    EXPECT_NE(base, changed([](LanEntry& e) { e.sn = "SN2"; }));
    EXPECT_NE(base, changed([](LanEntry& e) { e.ip = "10.0.0.6"; }));
    EXPECT_NE(base, changed([](LanEntry& e) { e.port = "8001"; }));
    EXPECT_NE(base, changed([](LanEntry& e) { e.name = "Cam2"; }));
    EXPECT_NE(base, changed([](LanEntry& e) { e.channelCount = 2; }));
    EXPECT_NE(base, changed([](LanEntry& e) { e.channelNames = "1:A"; }));
}

TEST(LanEntry, FilterIsCaseSensitiveOverNameAndSerialNumber) {
    const std::vector<LanEntry> all = {
        {"XXabYY", "1", "1", "Front", 1, ""},
        {"SN2", "1", "1", "AB door", 1, ""},
        {"SN3", "1", "1", "lab", 1, ""},
    };
    // Only exact-case matches count: "AB door" is left out, XXabYY matches by serial and "lab" by
    // name, in input order.
    const auto got = filter_entries(all, "ab");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].sn, "XXabYY");
    EXPECT_EQ(got[1].name, "lab");
}

TEST(LanEntry, ChannelButtonsAndChoice) {
    const LanEntry e{"SN4", "10.0.0.7", "9000", "Yard cam", 4, "1:Door,2:Hall,3:Yard,4:Gate"};
    EXPECT_EQ(channel_titles(e.channelNames), (QStringList{"Door", "Hall", "Yard", "Gate"}));
    // Choice 3 is the third title, "Yard". The result is zero-based channel index 2, with the
    // entry renamed to that title and its serial kept. Choice 0 is the cancel button and 5 is past
    // the four channels.
    const auto pick = pick_channel(e, 3);
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->channel, 2);
    EXPECT_EQ(pick->entry.name, "Yard");
    EXPECT_EQ(pick->entry.sn, "SN4");
    EXPECT_FALSE(pick_channel(e, 0));  // cancel
    EXPECT_FALSE(pick_channel(e, 5));
    // Items too short for a prefix and a name show whole, never blank or
    // out of range.
    EXPECT_EQ(channel_titles("1:A,2,,3:"), (QStringList{"A", "2", "", "3:"}));
}

}  // namespace
