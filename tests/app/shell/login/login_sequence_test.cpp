/*
 * Runs QVLoginSequence against the SDK double through a QVLoginSession whose callbacks are lambdas
 * over the fixture's members. Each test can therefore read what the sequence handed over, took
 * back or rebuilt. The progress, failed and succeeded signals are recorded into lists, and
 * settled() waits until busy() drops. The tests cover refusing empty fields, the order of progress
 * texts, the platform's answer 14, the login guard on the virtual clock, failed tree steps, the
 * choice of rights mask, the handover order, ending a session, and a background reload that
 * outlives the sequence.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "app/platform/background.h"
#include "app/shell/login/QVLoginSequence.h"
#include "tests/app/support/screen_fixture.h"

namespace qv::app {
namespace {

using qv::test::sdk_double;
using qv::test::TreeNode;

// The sequence with a session state of the test's own, recording what the
// sequence reports.
class LoginSequenceTest : public qv::test::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        // Every getter reads the fixture's members when it is called, so a test can change
        // server_str or a double's answer between two logins.
        session.serverStr = [this] { return server_str; };
        session.platformPort = [] { return uint16_t(8080); };
        session.clientModel = [] { return QString("desktop"); };
        session.clientVersion = [] { return QString("1.0"); };
        // The handle, tree and rights are atomics because the sequence calls these callbacks from
        // its own thread while the test thread reads them.
        session.server = [this] { return delegate_server.load(); };
        session.tree = [this] { return delegate_tree.load(); };
        session.rights = [this] { return rights.load(); };
        // As the application's session takes it: the collections of the
        // tree first, the handle last.
        session.handOver = [this](const QVSession::Handover& h) {
            // The handover counts as one rebuild, and rebuilds_at_handover records the count at
            // that moment. A first login that also called rebuildNodes before handing over would
            // record 2, not 1.
            ++handovers;
            ++rebuilds;
            rights = h.rights;
            delegate_tree = h.tree;
            rebuilds_at_handover = rebuilds.load();
            // Stored last so that anyone who sees a non-null server already finds the tree and the
            // rights in place.
            delegate_server = h.server;
        };
        session.takeSession = [this] {
            QVSession::Handover was;
            // exchange clears each field as it is taken, so the fixture reads null as soon as the
            // session is taken back. The tests check for that null right after endSession().
            was.server = delegate_server.exchange(nullptr);
            was.tree = delegate_tree.exchange(nullptr);
            return was;
        };
        session.setServer = [this](sdk_server_handle h) { delegate_server = h; };
        session.setTree = [this](QVTreePtr t) { delegate_tree = std::move(t); };
        session.rebuildNodes = [this](sdk_node_handle) { ++rebuilds; };
        session.storeAccount = [this](const QString& n, const QString&, bool) { stored = n; };
        session.startTraffic = [this] { ++traffic; };
        seq = std::make_unique<QVLoginSequence>(session);
        // These connections have no context object. TearDown destroys the sequence before the
        // members the lambdas capture go away.
        QObject::connect(seq.get(), &QVLoginSequence::progress,
                         [this](const QString& p, const QString& s) {
                             // A null step records only the percentage, as in "5%". An empty but
                             // non-null step keeps the trailing space, as in "100% ".
                             steps << (s.isNull() ? p : p + " " + s);
                         });
        QObject::connect(seq.get(), &QVLoginSequence::failed,
                         [this](const QString& t) { failures << t; });
        QObject::connect(seq.get(), &QVLoginSequence::succeeded,
                         [this](qint64 power) { successes << power; });
    }
    void TearDown() override {
        // Reset first so that the sequence and its connections are gone before the base fixture
        // tears down.
        seq.reset();
        ScreenFixture::TearDown();
    }
    bool settled() {
        // Returns false if wait_until gives up before the sequence stops being busy.
        return wait_until([&] { return !seq->busy(); });
    }

    QString server_str = "127.0.0.1";
    std::atomic<sdk_server_handle> delegate_server{nullptr};
    std::atomic<QVTreePtr> delegate_tree{nullptr};
    std::atomic<int> rebuilds{0};
    std::atomic<int> handovers{0};
    // -1 means no handover has happened yet.
    std::atomic<int> rebuilds_at_handover{-1};
    std::atomic<qint64> rights{0};
    std::atomic<int> traffic{0};
    QString stored;
    QVLoginSession session;
    std::unique_ptr<QVLoginSequence> seq;
    QStringList steps;
    QStringList failures;
    QList<qint64> successes;
};

// Each case leaves exactly one of server, name or password empty. The refusal must arrive
// synchronously inside login(), and the platform is never called.
TEST_F(LoginSequenceTest, AnEmptyFieldNeverReachesThePlatform) {
    const struct {
        const char* server;
        const char* name;
        const char* pass;
    } cases[] = {{"", "u", "p"}, {"127.0.0.1", "", "p"}, {"127.0.0.1", "u", ""}};
    for (const auto& c : cases) {
        // Cleared per case so that each case expects exactly one failure text.
        failures.clear();
        server_str = c.server;
        seq->login(c.name, c.pass, true);
        EXPECT_FALSE(seq->busy());
        EXPECT_EQ(failures, QStringList{"用户名或密码错误"}) << c.name << "/" << c.pass;
    }
    EXPECT_EQ(sdk_double().count("sdk_server_login"), 0);
}

TEST_F(LoginSequenceTest, ProgressTextsInOrderAndTheRelayStepOnlyWhenAsked) {
    // The relay flag in the double's user record decides whether the 80% tree step appears. The
    // loop runs with 1 first and then 0.
    for (int relay : {1, 0}) {
        steps.clear();
        successes.clear();
        sdk_double().user_info().UseTransferService = relay;
        seq->login("alice", "pw", true);
        ASSERT_TRUE(settled());
        QStringList want{"5%", "10% 登录平台...", "30% 获取设备列表...", "60% 获取用户信息...",
                         "70% 获取连接信息..."};
        if (relay) want << "80% 获取设备树...";
        want << "95% 设备树排序..."
             << "100% ";
        EXPECT_EQ(steps, want) << "relay " << relay;
        EXPECT_EQ(successes.size(), 1);
    }
    // The name reached storeAccount on both logins.
    EXPECT_EQ(stored, "alice");
    // Counting starts on the sequence's thread once the tab bar is up.
    EXPECT_TRUE(wait_until([&] { return traffic == 2; }));
    const auto login = sdk_double().last("sdk_server_login");
    ASSERT_TRUE(login);
    EXPECT_NE(login->args[0].find("ios"), std::string::npos);
}

// The hook answers 14 with a handle and a text. The sequence shows that text as the failure, logs
// that handle out, and never asks for the group list.
TEST_F(LoginSequenceTest, AnAnswerOfFourteenShowsItsTextAndEndsThatSession) {
    sdk_double().hooks.sdk_server_login = [](const _SERVER_LOGIN_PARAM*, sdk_server_handle* out,
                                             char* text, int size) {
        *out = reinterpret_cast<sdk_server_handle>(0x1400);
        // Copies at most size - 1 bytes into the platform's buffer.
        std::strncpy(text, "账号即将到期", size - 1);
        return 14;
    };
    seq->login("alice", "pw", true);
    ASSERT_TRUE(wait_until([&] { return !failures.isEmpty(); }));
    EXPECT_EQ(failures, QStringList{"账号即将到期"});
    EXPECT_FALSE(seq->busy());
    EXPECT_EQ(sdk_double().count("sdk_server_logout"), 1);
    EXPECT_EQ(delegate_server.load(), nullptr);
    EXPECT_EQ(sdk_double().count("sdk_server_get_group_list"), 0);
}

TEST_F(LoginSequenceTest, ASuccessAfterTheGuardIsLoggedOutAndTheFailureStays) {
    // Calling clock() before login() puts the guard's timer on the virtual clock, so advancing it
    // fires the guard without waiting.
    clock();  // the guard runs on the virtual clock
    std::atomic<bool> release{false};
    // The login blocks until the test releases it, so the guard expires first.
    sdk_double().hooks.sdk_server_login = [&](const _SERVER_LOGIN_PARAM*, sdk_server_handle* out,
                                              char*, int) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        *out = reinterpret_cast<sdk_server_handle>(0x6100);
        return SDK_OK;
    };
    seq->login("alice", "pw", true);
    // One millisecond short of kLoginGuard the sequence is still busy. The final millisecond fires
    // the guard, which reports the failure and ends busy while the platform has not answered.
    clock().advance(QVLoginSequence::kLoginGuard - std::chrono::milliseconds(1));
    EXPECT_TRUE(seq->busy());
    clock().advance(std::chrono::milliseconds(1));
    EXPECT_EQ(failures, QStringList{"登录失败"});
    EXPECT_FALSE(seq->busy());

    // The late login now answers SDK_OK. The sequence logs that handle out instead of handing it
    // over: no success appears and the failure list is unchanged.
    release = true;
    ASSERT_TRUE(sdk_double().wait_for_call("sdk_server_logout", 1, std::chrono::seconds(20)));
    // Delivers any signal the sequence's thread queued, so the checks below also see late news.
    QCoreApplication::processEvents();
    EXPECT_EQ(failures, QStringList{"登录失败"});
    EXPECT_TRUE(successes.isEmpty());
    EXPECT_EQ(delegate_server.load(), nullptr);
    EXPECT_EQ(sdk_double().count("sdk_server_get_group_list"), 0);
}

TEST_F(LoginSequenceTest, AFailedTreeStepEndsTheBusyStateAndTheSession) {
    // Three ways the tree step fails: the group list returns an error, sdk_tree_get fails with a
    // null tree, or the root lookup succeeds but gives a null root.
    for (const char* step : {"sdk_server_get_group_list", "sdk_tree_get", "sdk_tree_get_root"}) {
        // Reset per step, so the logout count of 1 belongs to this step alone.
        sdk_double().reset();
        failures.clear();
        if (std::string(step) == "sdk_tree_get")
            sdk_double().hooks.sdk_tree_get = [](sdk_server_handle, sdk_tree_handle* out) {
                *out = nullptr;
                return 0x700001;
            };
        else if (std::string(step) == "sdk_tree_get_root")
            sdk_double().hooks.sdk_tree_get_root = [](sdk_tree_handle, sdk_node_handle* out) {
                *out = nullptr;
                return SDK_OK;
            };
        else
            sdk_double().set_result(step, 0x700001);
        seq->login("alice", "pw", true);
        ASSERT_TRUE(wait_until([&] { return !failures.isEmpty(); })) << step;
        EXPECT_EQ(failures, QStringList{"登录失败"}) << step;
        EXPECT_FALSE(seq->busy()) << step;
        // Every failure logs out the handle the login obtained, and takes back both the handle and
        // the tree.
        EXPECT_EQ(sdk_double().count("sdk_server_logout"), 1) << step;
        EXPECT_EQ(delegate_server.load(), nullptr) << step;
        EXPECT_EQ(delegate_tree.load(), nullptr) << step;
        EXPECT_TRUE(successes.isEmpty()) << step;
    }
}

// The success value and the session's rights come from the first device whose rights value can be
// read.
TEST_F(LoginSequenceTest, RightsMaskOfTheFirstReadableDevice) {
    auto dev = [](unsigned id, int64_t power) {
        TreeNode d = TreeNode::device(id, "cam", "SN" + std::to_string(id));
        d.power = power;
        return d;
    };
    const struct {
        std::vector<TreeNode> devices;
        qint64 power;
    } cases[] = {
        {{dev(1, -1), dev(2, -1), dev(3, 0x2F)}, 0x2F},
        {{dev(1, 7), dev(2, 9)}, 7},
        {{dev(1, -1)}, -1},
    };
    // A device without a rights record answers as the SDK does: refused.
    sdk_double().hooks.sdk_node_get_power_value = [](sdk_node_handle node, int64_t* out) {
        *out = -1;
        // Unknown nodes and devices marked -1 fail with SDK_ERR_PARAM and leave *out at -1.
        const TreeNode* n = sdk_double().node(node);
        if (n == nullptr || n->power == -1) return SDK_ERR_PARAM;
        *out = n->power;
        return SDK_OK;
    };
    for (const auto& c : cases) {
        successes.clear();
        sdk_double().set_tree(TreeNode::group(0, "root", c.devices));
        seq->login("alice", "pw", true);
        ASSERT_TRUE(settled());
        ASSERT_EQ(successes.size(), 1);
        EXPECT_EQ(successes[0], c.power);
        EXPECT_EQ(seq->actorPower(), c.power);
        // The same value reached the session's rights through the handover.
        EXPECT_EQ(rights.load(), c.power);  // what every tab reads of the session
    }
}

TEST_F(LoginSequenceTest, TheSessionIsHandedOverOnlyOnceItsCollectionsAreBuilt) {
    // The menu takes a session handle as "signed in": before the rebuild it
    // would open screens on the collections of the tree the last logout
    // released.
    seq->login("alice", "pw", true);
    ASSERT_TRUE(settled());
    ASSERT_EQ(successes.size(), 1);
    // 1 means no rebuild ran before the handover itself. The handover is the rebuild.
    EXPECT_EQ(rebuilds_at_handover.load(), 1);

    // Returning to the login screen takes the session away at once, not
    // when the platform has answered the logout.
    // The logout runs on a thread of its own that may outlive this test's
    // frame: it shares its flags, and the test waits until it has answered.
    auto answer = std::make_shared<std::atomic<bool>>(false);
    auto answered = std::make_shared<std::atomic<bool>>(false);
    sdk_double().hooks.sdk_server_logout = [answer, answered](sdk_server_handle) {
        while (!*answer) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        *answered = true;
        return SDK_OK;
    };
    // endSession() returns with the server and tree already null, while the logout hook is still
    // blocked.
    seq->endSession();
    EXPECT_EQ(delegate_server.load(), nullptr);
    EXPECT_EQ(delegate_tree.load(), nullptr);
    *answer = true;
    EXPECT_TRUE(sdk_double().wait_for_call("sdk_server_logout", 1, std::chrono::seconds(20)));
    EXPECT_TRUE(wait_until([&] { return answered->load(); }));
}

TEST_F(LoginSequenceTest, ReturningEndsTheSessionAndReleasesTheTree) {
    seq->login("alice", "pw", true);
    ASSERT_TRUE(settled());
    // The login's own thread holds its tree until it has ended, a little
    // after the success is told.
    ASSERT_TRUE(wait_until([] { return qv::plat::background_running() == 0; }));
    ASSERT_NE(delegate_server.load(), nullptr);
    ASSERT_NE(seq->tree(), nullptr);
    seq->endSession();
    EXPECT_EQ(seq->tree(), nullptr);
    EXPECT_EQ(delegate_tree.load(), nullptr);
    // The tree is released exactly once, synchronously, inside endSession().
    EXPECT_EQ(sdk_double().count("sdk_tree_release"), 1);
    ASSERT_TRUE(wait_until([&] { return delegate_server.load() == nullptr; }));
    EXPECT_TRUE(sdk_double().wait_for_call("sdk_server_logout", 1, std::chrono::seconds(20)));
    EXPECT_EQ(sdk_double().count("sdk_server_logout"), 1);

    // A reload after a device was bound rebuilds under the lock and tells
    // the screens.
    seq->login("alice", "pw", true);
    ASSERT_TRUE(settled());
    int told = 0;
    // Connected after settling, so only the reload's signal is counted.
    QObject::connect(seq.get(), &QVLoginSequence::nodesRebuilt, [&] { ++told; });
    const int before = rebuilds;
    // Runs synchronously: one rebuild and one nodesRebuilt signal before it returns.
    EXPECT_TRUE(seq->updateGroupOrDeviceData());
    EXPECT_EQ(rebuilds, before + 1);
    EXPECT_EQ(told, 1);
}

TEST_F(LoginSequenceTest, ABackgroundReloadOutlivesTheSequenceSafely) {
    seq->login("alice", "pw", true);
    ASSERT_TRUE(settled());
    const int before = rebuilds;
    std::atomic<bool> release{false};
    sdk_double().hooks.sdk_server_get_group_list = [&](sdk_server_handle) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return SDK_OK;
    };
    // reloadInBackground() returns a callable, which runs here on a thread the test owns.
    std::thread reload(seq->reloadInBackground());
    // The second group-list call is the reload's. The first came from the login.
    ASSERT_TRUE(
        sdk_double().wait_for_call("sdk_server_get_group_list", 2, std::chrono::seconds(20)));
    seq.reset();  // the screen goes while the reload waits for the platform
    release = true;
    reload.join();
    // The reload's queued news is delivered with no sequence left. The test only needs no crash
    // and the one rebuild it made.
    QCoreApplication::processEvents();  // the news finds no sequence
    EXPECT_EQ(rebuilds, before + 1);
}

}  // namespace
}  // namespace qv::app
