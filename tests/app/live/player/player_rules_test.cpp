// The player's small decisions: which stream, the OSD head, titles, rights,
// audio sizes, snapshot texts and the talk hold.

#include <gtest/gtest.h>

#include <cstring>

#include "app/live/player/audio_sizes.h"
#include "app/live/player/control_texts.h"
#include "app/live/player/lan_device_entry.h"
#include "app/live/player/osd_frame.h"
#include "app/live/player/player_rights.h"
#include "app/live/player/stream_choice.h"

using namespace qv::player;

// Each row pairs a reach value with the expected stream code and cellular label. Wifi gets stream
// 1, and 7, which is not a named reach, gets the same result as no network: stream 2 without the
// label.
TEST(StreamChoice, NetworkPicksStreamAndCellularLabel) {
    struct {
        int reach;
        int stream;
        bool label;
    } cases[] = {{k_reach_wifi, 1, false},
                 {k_reach_cellular, 2, true},
                 {k_reach_none, 2, false},
                 {7, 2, false}};
    // The reach goes into each failure message, so a failing row can be identified.
    for (auto c : cases) {
        const stream_choice_t s = choose_stream(c.reach);
        EXPECT_EQ(s.code_stream, c.stream) << c.reach;
        EXPECT_EQ(s.net_label_shown, c.label) << c.reach;
    }
    // The LAN choice takes no reach and is expected to give the main stream without the label.
    EXPECT_EQ(choose_stream_for_lan().code_stream, k_main_stream);
    EXPECT_FALSE(choose_stream_for_lan().net_label_shown);
}

TEST(OsdFrame, ReadsBigEndianHeadAndRefusesShortFrames) {
    // The 24-byte head is copied in at offset 16 of a 48-byte zeroed frame, so it ends at byte 40.
    uint8_t f[48] = {};
    const uint8_t head[] = {0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x01, 0x00,
                            0xAA, 0xBB, 0xCC, 0xDD, 0x00, 0x00, 0x02, 0x00, 0x11, 0x22, 0x33, 0x44};
    std::memcpy(f + 16, head, sizeof head);
    const auto h = read_osd_head(f, sizeof f);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->plug_id, 0x0102);
    EXPECT_EQ(h->osd_id, 0x0304);
    EXPECT_EQ(h->data_type, 5u);
    EXPECT_EQ(h->start_time, 0x100);  // only the first four bytes of the field
    EXPECT_EQ(h->end_time, 0x200);
    // The log text prints each field in decimal, for example 0x0102 as 258 and 0x100 as 256.
    EXPECT_EQ(osd_log_text(*h),
              "plugID:258 \nOSDID:772 \n ptrDataType:5 \nstartTime:256 \nendTime:512");
    // The smallest accepted size is 16 + 24 = 40, so 39 is refused. A frame holding only the
    // 16-byte prefix is also refused, and so is a null pointer.
    EXPECT_TRUE(read_osd_head(f, 40));
    EXPECT_FALSE(read_osd_head(f, 39));  // would read past the frame
    EXPECT_FALSE(read_osd_head(f, 16));
    EXPECT_FALSE(read_osd_head(nullptr, 48));
}

TEST(LanTitle, ChannelNameWithoutMarkerAndBoundedIndex) {
    // The names text holds comma-separated entries, and each title drops the entry's two-digit
    // prefix. channel_count bounds which indexes may use the names.
    lan_device_entry e{"SN1", "192.168.1.9", "8000", "门口", 2, "01前门,02后门"};
    EXPECT_EQ(lan_channel_title(e, 1), QStringLiteral("后门"));
    EXPECT_EQ(lan_channel_title(e, 0), QStringLiteral("前门"));
    // Channels the names text does not cover fall back to the camera name.
    EXPECT_EQ(lan_channel_title(e, 2), QStringLiteral("门口"));
    EXPECT_EQ(lan_channel_title(e, -1), QStringLiteral("门口"));
    // With the count lowered to 1, index 1 is out of range even though the names text still covers
    // it, so the camera name comes back.
    e.channel_count = 1;
    EXPECT_EQ(lan_channel_title(e, 1), QStringLiteral("门口"));
}

TEST(Rights, EachControlFollowsItsBitExceptOnTheLocalNetwork) {
    const player_right all[] = {player_right::ptz,    player_right::talk,     player_right::listen,
                                player_right::record, player_right::snapshot, player_right::arm};
    for (player_right r : all) {
        // Each right's enum value serves as its own bit in the mask.
        const int64_t bit = static_cast<int64_t>(r);
        EXPECT_TRUE(player_allows(bit, r, false));
        // The complement clears only this right's bit and sets every other one, so the result
        // depends on that bit alone.
        EXPECT_FALSE(player_allows(~bit, r, false));
        // On the local network an empty mask still allows the control.
        EXPECT_TRUE(player_allows(0, r, true));
    }
    EXPECT_TRUE(player_allows(-1, player_right::arm, false));  // a mask of all ones
}

TEST(AudioSizes, TableByType) {
    // Type 4 is the only two-channel row. Type 42, outside the table, expects the same sizes as
    // types 1 and 3: no decode bytes, one channel and 200 primer bytes.
    struct {
        int type, decode, channels, primer;
    } cases[] = {{0, 320, 1, 320},  {1, 0, 1, 200},   {2, 320, 1, 200}, {3, 0, 1, 200},
                 {4, 4096, 2, 320}, {5, 640, 1, 160}, {6, 640, 1, 160}, {42, 0, 1, 200}};
    for (auto c : cases) {
        const audio_sizes_t s = audio_sizes(c.type);
        EXPECT_EQ(s.decode_bytes, c.decode) << c.type;
        EXPECT_EQ(s.channels, c.channels) << c.type;
        EXPECT_EQ(s.primer_bytes, c.primer) << c.type;
    }
}

TEST(ControlTexts, SnapshotKeysAndConnectionTitles) {
    // Codes -3310, -3304 and -3301 give keys ending in the code without its sign, while 0 and -1
    // both give the album key.
    EXPECT_EQ(snapshot_text_key(-3310), "Player_SaveImage3310");
    EXPECT_EQ(snapshot_text_key(-3304), "Player_SaveImage3304");
    EXPECT_EQ(snapshot_text_key(-3301), "Player_SaveImage3301");
    EXPECT_EQ(snapshot_text_key(0), "Player_SaveImageToAlbum");
    EXPECT_EQ(snapshot_text_key(-1), "Player_SaveImageToAlbum");
    // Connection type 0 leaves the name bare, and types 1 to 3 add a bracketed label after a
    // colon.
    EXPECT_EQ(connect_type_title("大门", 0), QStringLiteral("大门"));
    EXPECT_EQ(connect_type_title("大门", 1), QStringLiteral("大门:(直连)"));
    EXPECT_EQ(connect_type_title("大门", 2), QStringLiteral("大门:(穿透)"));
    EXPECT_EQ(connect_type_title("大门", 3), QStringLiteral("大门:(中转)"));
}

TEST(TalkHold, ShorterThanOneSecondIsCancelled) {
    // Measured from a press at 1000, a release up to 1999 is too short. A release at 2000 is kept,
    // so a hold of exactly 1000 passes.
    EXPECT_TRUE(talk_press_too_short(1000, 1500));
    EXPECT_TRUE(talk_press_too_short(1000, 1999));
    EXPECT_FALSE(talk_press_too_short(1000, 2000));
}
