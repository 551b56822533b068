// Swiping between cameras and channels of the session's device list, and of
// the local-network list.

#include "app/live/player/swipe_search.h"

#include <gtest/gtest.h>

#include "app/live/player/lan_swipe.h"

using namespace qv::player;

namespace {

// A device list as a table: each camera online or not, with channels or not.
struct camera {
    bool online;
    std::vector<swipe_channel> channels;  // empty: a camera without channels
};

class table_devices : public swipe_devices {
public:
    explicit table_devices(std::vector<camera> c) : cams_(std::move(c)) {}
    int device_count() const override { return static_cast<int>(cams_.size()); }
    bool has_channels(int p) const override { return !cams_.at(p).channels.empty(); }
    bool is_online(int p) const override { return cams_.at(p).online; }
    std::vector<swipe_channel> channels(int p) const override { return cams_.at(p).channels; }

private:
    std::vector<camera> cams_;
};

const camera kSingleOn{true, {}};
const camera kSingleOff{false, {}};
// A four-channel recorder with channels 1 to 4 online and channel 0 offline.
const camera kRecorder{true, {{0, false}, {1, true}, {2, true}, {3, true}, {4, true}}};

}  // namespace

TEST(SwipeSearch, NextMovesThroughChannelsThenToNextOnlineCamera) {
    table_devices d({kSingleOn, kRecorder, kSingleOff, kSingleOn});
    swipe_state s{1};
    swipe_result r = swipe_next(d, s, 2);
    EXPECT_EQ(r.kind, swipe_result::play);
    EXPECT_EQ(r.position, 1);
    EXPECT_EQ(r.channel, 3);
    r = swipe_next(d, s, 4);  // last channel: the offline camera is skipped
    EXPECT_EQ(r.kind, swipe_result::play);
    EXPECT_EQ(r.position, 3);
    EXPECT_EQ(r.channel, 0);
    r = swipe_next(d, s, 0);  // past the end: wraps to the first
    EXPECT_EQ(r.position, 0);
    r = swipe_next(d, s, 0);  // onto the recorder: its first online channel
    EXPECT_EQ(r.position, 1);
    EXPECT_EQ(r.channel, 1);
    EXPECT_FALSE(s.next_search);
}

TEST(SwipeSearch, PreviousWrapsAndLandsOnLastOnlineChannel) {
    table_devices d({kSingleOn, kSingleOff, kRecorder});
    swipe_state s{0};
    swipe_result r = swipe_previous(d, s, 0);  // first camera: wraps to the recorder
    EXPECT_EQ(r.kind, swipe_result::play);
    EXPECT_EQ(r.position, 2);
    EXPECT_EQ(r.channel, 4);
    r = swipe_previous(d, s, 2);  // inside the recorder
    EXPECT_EQ(r.position, 2);
    EXPECT_EQ(r.channel, 1);
    r = swipe_previous(d, s, 1);  // channel 0 offline: leaves the recorder, skips the offline one
    EXPECT_EQ(r.position, 0);
    EXPECT_EQ(r.channel, 0);
}

TEST(SwipeSearch, SwipingRightFromASingleCameraOntoARecorderPlaysItsLastOnlineChannel) {
    table_devices d({kRecorder, kSingleOn});
    swipe_state s{1};
    const swipe_result r = swipe_previous(d, s, 0);
    EXPECT_EQ(r.position, 0);
    EXPECT_EQ(r.channel, 4);
}

TEST(SwipeSearch, OnlineRecorderWithoutOnlineChannelEndsTheSearchThere) {
    const camera dead_recorder{true, {{0, false}, {1, false}}};
    table_devices d({kSingleOn, dead_recorder});
    swipe_state s{0};
    const swipe_result r = swipe_next(d, s, 0);
    EXPECT_EQ(r.kind, swipe_result::stop_here);
    EXPECT_EQ(r.position, 1);
}

TEST(SwipeSearch, NoOnlineCameraEndsAfterOneVisitPerPosition) {
    const camera off_recorder{false, {{0, true}}};
    struct counting : table_devices {
        using table_devices::table_devices;
        mutable int online_asks = 0;
        bool is_online(int p) const override {
            ++online_asks;
            return table_devices::is_online(p);
        }
    };
    for (bool next : {true, false}) {
        counting d({kSingleOff, off_recorder, kSingleOff});
        swipe_state s{1};
        const swipe_result r = next ? swipe_next(d, s, 0) : swipe_previous(d, s, 0);
        EXPECT_EQ(r.kind, swipe_result::no_camera);
        EXPECT_LE(d.online_asks, 5);
        EXPECT_FALSE(s.next_search || s.previous_search);
    }
    table_devices empty({});
    swipe_state s{3};
    EXPECT_EQ(swipe_next(empty, s, 0).kind, swipe_result::no_camera);
    EXPECT_EQ(swipe_previous(empty, s, 0).kind, swipe_result::no_camera);
}

TEST(LanSwipe, ChannelsThenEntriesWithWrap) {
    const lan_device_entry a{"A", "10.0.0.1", "8000", "a", 1, ""};
    const lan_device_entry b{"B", "10.0.0.2", "8000", "b", 3, "01x,02y,03z"};
    const lan_device_entry c{"C", "10.0.0.3", "8000", "c", 1, ""};
    const std::vector<lan_device_entry> list{a, b, c};
    struct {
        bool next;
        lan_device_entry cur;
        int channel;
        int entry, out_channel;
    } cases[] = {
        {true, a, 0, 1, 0},
        {true, c, 0, 0, 0},  // after the last comes the first
        {true, b, 0, -1, 1},
        {true, b, 2, 2, 0},  // last channel: next entry
        {false, b, 2, -1, 1},
        {false, b, 0, 0, 0},  // first channel: previous entry
        {false, a, 0, 2, 0},  // before the first comes the last
        {true, lan_device_entry{"Z", "", "", "z", 1, ""}, 0, 0, 0},
        {false, lan_device_entry{"Z", "", "", "z", 1, ""}, 0, 2, 0},
    };
    for (const auto& t : cases) {
        const lan_swipe_result r = t.next ? lan_swipe_next(list, t.cur, t.channel)
                                          : lan_swipe_previous(list, t.cur, t.channel);
        EXPECT_EQ(r.entry, t.entry) << t.cur.sn.toStdString() << t.channel << t.next;
        EXPECT_EQ(r.channel, t.out_channel) << t.cur.sn.toStdString() << t.channel << t.next;
    }
    EXPECT_EQ(lan_swipe_next({}, a, 0).entry, -1);
}
