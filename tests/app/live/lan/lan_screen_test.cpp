// The local-network list under Xvfb: answers delivered on a thread of their
// own, as the SDK's search thread would.

#include <QListWidget>
#include <QTest>
#include <atomic>
#include <cstring>
#include <thread>

#include "app/live/lan/QVLANDeviceController.h"
#include "app/live/lan/lan_search_session.h"
#include "app/platform/navigation_controller.h"
#include "tests/app/live/tree/tree_screen_support.h"
#include "tests/support/packed_value.h"

namespace {

using namespace qv::test;
using namespace std::chrono_literals;

// Builds one raw answer of the kind the SDK's callback delivers, with a fixed key and one channel
// unless given. strncpy into the zeroed struct with size minus one keeps every field terminated.
_LAN_DEVICE_SEARCH_RES answer(const char* sn, const char* name, const char* ip, uint16_t port,
                              uint32_t channels = 1, const char* names = "") {
    _LAN_DEVICE_SEARCH_RES r{};
    std::strncpy(r.sn, sn, sizeof r.sn - 1);
    std::strncpy(r.device_name, name, sizeof r.device_name - 1);
    std::strncpy(r.ip, ip, sizeof r.ip - 1);
    std::strncpy(r.channel_name, names, sizeof r.channel_name - 1);
    std::strncpy(r.key, "DEVICEKEY", sizeof r.key - 1);
    r.port = port;
    r.channel_count = channels;
    return r;
}

class LanScreenTest : public DeviceScreenFixture {
protected:
    void SetUp() override {
        DeviceScreenFixture::SetUp();
        // Stands in for opening the search: stores the parameters the screen passes, callback and
        // user pointer included, under the mutex, and returns success with a fake handle.
        sdk_double().hooks.sdk_lan_search_open = [this](const _LAN_DEVICE_SEARCH_PARAM* p,
                                                        sdk_lan_search_handle* out) {
            std::lock_guard l(mutex_);
            param_ = *p;
            *out = reinterpret_cast<sdk_lan_search_handle>(sdk_double().fake_address());
            return 0;
        };
    }
    void TearDown() override {
        // Stops the search before the fixture is torn down, so a search one test leaves running
        // does not reach the next.
        qv::lan::stop_lan_search();
        DeviceScreenFixture::TearDown();
    }
    // Delivers answers from another thread, as the SDK does.
    void deliver(std::vector<_LAN_DEVICE_SEARCH_RES> answers, unsigned error = 0) {
        // Answers can only go out after the screen has started the search. The parameters are
        // copied under the lock, and the thread is joined so that every callback has returned
        // before deliver does.
        ASSERT_TRUE(sdk_double().wait_for_call("sdk_lan_search_start", 1, 20s));
        _LAN_DEVICE_SEARCH_PARAM p;
        {
            std::lock_guard l(mutex_);
            p = param_;
        }
        std::thread([p, answers, error] {
            for (const auto& a : answers) p.callback(p.user, a, error);
        }).join();
    }
    // Counts rows by probing lan_row_0, lan_row_1 and so on until one is missing, so a gap in the
    // names would stop the count early.
    int rows() const {
        int n = 0;
        while (shown(QString("lan_row_%1").arg(n)) != nullptr) ++n;
        return n;
    }
    QVLANDeviceController* open() { return show(new QVLANDeviceController); }

    std::mutex mutex_;
    _LAN_DEVICE_SEARCH_PARAM param_{};
};

TEST_F(LanScreenTest, SearchesBothWaysAndListsEachDistinctAnswerOnce) {
    auto* s = open();
    // The first two answers are identical and count once; the third differs only in address, which
    // makes two entries.
    deliver({answer("SN1", "Front", "10.0.0.5", 8000), answer("SN1", "Front", "10.0.0.5", 8000),
             answer("SN1", "Front", "10.0.0.6", 8000)});  // a new address: listed once more
    ASSERT_TRUE(wait_until([&] { return s->deviceByLAN().size() == 2; }));
    EXPECT_EQ(rows(), 2);
    // The pointer resting on a row shows no image's file name.
    for (int i = 0; i < 2; ++i) {
        QWidget* row = shown(QString("lan_row_%1").arg(i));
        EXPECT_FALSE(row->toolTip().contains(".png")) << row->toolTip().toStdString();
    }
    // The screen must open the search with mode 3 and a resend_seconds of 0.
    EXPECT_EQ(qv_test::val(param_.mode), 3u);
    EXPECT_EQ(qv_test::val(param_.resend_seconds), 0u);
    // Neither an answer that comes with a nonzero error nor a name starting with byte 0xFF
    // (invalid UTF-8) may be listed. The short wait lets any queued update arrive before the count
    // stays at two.
    deliver({answer("SN9", "Bad", "10.0.0.9", 1)}, 0x40b0000d);  // an error drops the answer
    auto bad = answer("SN8", "x", "10.0.0.8", 1);
    bad.device_name[0] = static_cast<char>(0xFF);
    deliver({bad});
    QTest::qWait(100);
    EXPECT_EQ(s->deviceByLAN().size(), 2u);
}

TEST_F(LanScreenTest, FilterIsCaseSensitive) {
    auto* s = open();
    deliver({answer("SN1", "AB cam", "10.0.0.5", 8000), answer("XXabYY", "Front", "10.0.0.6", 8000),
             answer("SN3", "lab", "10.0.0.7", 8000)});
    ASSERT_TRUE(wait_until([&] { return s->deviceByLAN().size() == 3; }));
    // Typing alone filters without pressing search. "AB cam" is left out by case, and the rows
    // keep their delivery order.
    ASSERT_TRUE(type("searchBar", "ab"));
    EXPECT_EQ(rows(), 2);
    EXPECT_TRUE(text("lan_row_0").contains("Front"));
    EXPECT_TRUE(text("lan_row_1").contains("lab"));
}

TEST_F(LanScreenTest, ChannelChoiceOpensThePlayerWithTheChannelsName) {
    auto* s = open();
    deliver({answer("SN4", "Yard cam", "10.0.0.7", 9000, 4, "1:Door,2:Hall,3:Yard,4:Gate"),
             answer("SN5", "Single", "10.0.0.8", 9001)});
    ASSERT_TRUE(wait_until([&] { return s->deviceByLAN().size() == 2; }));
    ASSERT_TRUE(click("lan_row_0"));
    ASSERT_TRUE(wait_until([&] { return find<QWidget>("action_sheet") != nullptr; }));
    // The sheet's first button is cancel, followed by one button per channel title with its
    // numeric prefix removed.
    EXPECT_EQ(text("sheet_button_0"), "取消");
    EXPECT_EQ(text("sheet_button_1"), "Door");
    EXPECT_EQ(text("sheet_button_4"), "Gate");
    // sheet_button_3 is Yard, the third channel. The request carries channel index 2, the entry as
    // six text fields with its name replaced by Yard, all listed entries, and no tree node.
    ASSERT_TRUE(click("sheet_button_3"));
    const auto requests = qv::live::player_requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].channel, 2);
    EXPECT_EQ(requests[0].lanEntry,
              (QStringList{"SN4", "10.0.0.7", "9000", "Yard", "4", "1:Door,2:Hall,3:Yard,4:Gate"}));
    EXPECT_EQ(requests[0].lanTotal.size(), 2);
    EXPECT_EQ(requests[0].node.node, nullptr);
}

TEST_F(LanScreenTest, LeavingStopsTheSearchAndComingBackKeepsTheList) {
    auto* s = open();
    deliver({answer("SN5", "Single", "10.0.0.8", 9001)});
    ASSERT_TRUE(wait_until([&] { return s->deviceByLAN().size() == 1; }));
    ASSERT_TRUE(click("lan_row_0"));  // one channel: the player at once
    ASSERT_EQ(qv::live::player_requests().size(), 1);
    EXPECT_EQ(qv::live::player_requests()[0].channel, 0);
    // Opening the player closes the search. Popping back must not open it again, and the earlier
    // row stays listed.
    ASSERT_TRUE(sdk_double().wait_for_call("sdk_lan_search_close", 1, 20s));
    EXPECT_FALSE(qv::lan::lan_search_running());
    ASSERT_TRUE(nav()->pop(false));
    QTest::qWait(100);
    EXPECT_EQ(sdk_double().count("sdk_lan_search_open"), 1);  // not started again
    EXPECT_EQ(rows(), 1);
}

// Counts the rows made in a list: every row is a button added to the
// table's viewport.
class RowBuilds : public QObject {
public:
    explicit RowBuilds(QListWidget* table) { table->viewport()->installEventFilter(this); }
    std::atomic<int> made{0};

protected:
    // Only counts rows added to the viewport. Returning false lets every event go on unchanged.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::ChildAdded)
            if (static_cast<QChildEvent*>(e)->child()->objectName().startsWith("lan_row_")) ++made;
        return false;
    }
};

TEST_F(LanScreenTest, AFloodOfAnswersIsBoundedAndEachRowIsMadeOnce) {
    // Sends more than twice the bound in distinct serials, all from one address.
    constexpr size_t k_limit = QVLANDeviceController::k_max_lan_entries;
    auto* s = open();
    RowBuilds builds(find<QListWidget>("tableView"));
    // Any host on the network can send as many distinct answers as it likes.
    std::vector<std::string> sns;
    for (size_t i = 0; i < 2 * k_limit + 100; ++i) sns.push_back("FLOOD" + std::to_string(i));
    std::vector<_LAN_DEVICE_SEARCH_RES> flood;
    for (const auto& sn : sns) flood.push_back(answer(sn.c_str(), "cam", "10.0.0.9", 80));
    // A first few: each listed camera made its own row once, no list
    // rebuilt per answer.
    deliver({flood.begin(), flood.begin() + 64});
    ASSERT_TRUE(wait_until([&] { return s->deviceByLAN().size() == 64; }));
    // Exactly 64 row builds for 64 entries shows that rows are added one per new entry rather than
    // rebuilt.
    ASSERT_EQ(builds.made.load(), 64);
    deliver(flood);
    ASSERT_TRUE(wait_until([&] { return s->deviceByLAN().size() >= k_limit; }));
    // The search resends: a second round brings what the first dropped, and
    // the list stays at its bound.
    deliver(flood);
    QTest::qWait(300);
    // After the repeated full flood, the entries, the shown rows and the row builds all equal the
    // bound, so nothing past it is listed or built.
    EXPECT_EQ(s->deviceByLAN().size(), k_limit);
    EXPECT_EQ(rows(), static_cast<int>(k_limit));
    EXPECT_EQ(builds.made.load(), static_cast<int>(k_limit));
}

TEST_F(LanScreenTest, LeavingRightAfterOpeningNeverLeavesTheSearchRunning) {
    // A plain screen at the bottom gives each pushed list something to pop back to.
    show(new qv::plat::Screen);
    constexpr int k_rounds = 40;
    for (int round = 1; round <= k_rounds; ++round) {
        nav()->push(new QVLANDeviceController, false);
        ASSERT_TRUE(nav()->pop(false));
        // Waiting for this round's open first ties the check to this round's search, not an
        // earlier one.
        ASSERT_TRUE(wait_until([&] { return sdk_double().count("sdk_lan_search_open") == round; }));
        // The stop asked after the start runs after it.
        ASSERT_TRUE(wait_until([&] { return !qv::lan::lan_search_running(); }))
            << "still searching after leaving, round " << round;
        // One close per round: a quick pop neither skips the close nor closes twice.
        EXPECT_EQ(sdk_double().count("sdk_lan_search_close"), round);
    }
}

}  // namespace
