// The session object from the threads that use it: the login's hand-over,
// callers that find the session lost at once, and a logout during a
// re-sign-in.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "app/shell/core/session_call.h"
#include "tests/app/shell/shell_fixture.h"

namespace {

using qv::test::sdk_double;
using qv::test::TreeNode;

const auto k_old = reinterpret_cast<sdk_server_handle>(0x51);
const auto k_new = reinterpret_cast<sdk_server_handle>(0x52);

class SessionTest : public qv::test::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        sdk_double().set_tree(TreeNode::group(0, "root", {TreeNode::device(1, "cam", "SN1")}));
        sdk_tree_handle tree = nullptr;
        sdk_tree_get(nullptr, &tree);
        tree_ = QVTree::adopt(tree);
    }
    QVSession& session() { return delegate().session(); }
    void signIn() { session().adopt({k_old, tree_, nullptr, 7, "alice", "pw"}); }
    // The platform's login waits until the test lets it answer.
    void holdLogins(bool succeed) {
        sdk_double().hooks.sdk_server_login = [this, succeed](const _SERVER_LOGIN_PARAM*,
                                                              sdk_server_handle* out, char*, int) {
            while (!release_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            *out = succeed ? k_new : nullptr;
            return succeed ? SDK_OK : SDK_ERR_LOGIN_REFUSED;
        };
    }

    QVTreePtr tree_;
    std::atomic<bool> release_{false};
};

// Whoever watches the state sees the handle only with the collections of
// its tree and its rights in place.
TEST_F(SessionTest, TheLoginIsHandedOverInOneStep) {
    std::vector<std::pair<int, int64_t>> seen;  // devices and rights when signed in
    QObject::connect(
        &session(), &QVSession::stateChanged, &session(),
        [&](bool signedIn) {
            if (signedIn) seen.emplace_back(session().AllDevice().size(), session().rights());
        },
        Qt::DirectConnection);
    std::thread([&] { signIn(); }).join();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (std::pair<int, int64_t>{1, 7}));
}

// Four callers find the session lost while one re-sign-in runs: one login
// serves them all, and each makes its call once more on its outcome.
TEST_F(SessionTest, CallersThatFindTheSessionLostShareOneReSignIn) {
    for (const bool succeed : {true, false}) {
        sdk_double().reset();
        sdk_double().set_tree(TreeNode::group(0, "root", {TreeNode::device(1, "cam", "SN1")}));
        release_ = false;
        signIn();
        holdLogins(succeed);
        constexpr int k_callers = 4;
        std::atomic<int> failedOnOld{0};
        std::vector<int> results(k_callers, 1);
        std::vector<std::thread> callers;
        for (int i = 0; i < k_callers; ++i)
            callers.emplace_back([&, i] {
                results[static_cast<std::size_t>(i)] = qv::app::call_on_session(
                    &session(), nullptr,
                    [&](sdk_server_handle s) {
                        if (s == k_new) return 0;
                        ++failedOnOld;
                        return -1;
                    },
                    [](int r) { return r != 0; });
            });
        ASSERT_TRUE(wait_until([&] {
            return failedOnOld == k_callers && sdk_double().count("sdk_server_login") == 1;
        })) << succeed;
        release_ = true;
        for (auto& t : callers) t.join();
        EXPECT_EQ(sdk_double().count("sdk_server_login"), 1) << succeed;
        EXPECT_EQ(results, std::vector<int>(k_callers, succeed ? 0 : -1)) << succeed;
        // A failed attempt keeps the session's state, the menu with it.
        EXPECT_EQ(session().server(), succeed ? k_new : k_old) << succeed;
        EXPECT_TRUE(session().signedIn()) << succeed;
        EXPECT_EQ(session().AllDevice().size(), 1) << succeed;
        session().end();
    }
}

// The login screen appears while a re-sign-in waits for the platform: the
// session stays ended, and the late session is ended too.
TEST_F(SessionTest, ALogoutDuringAReSignInStaysALogout) {
    signIn();
    holdLogins(true);
    std::atomic<bool> result{true};
    std::thread relogin([&] { result = session().relogin(); });
    ASSERT_TRUE(
        sdk_double().wait_for_call("sdk_server_login", 1, std::chrono::milliseconds(20000)));
    const QVSession::Handover was = session().end();
    EXPECT_EQ(was.server, k_old);
    release_ = true;
    relogin.join();
    EXPECT_FALSE(result);
    EXPECT_FALSE(session().signedIn());
    EXPECT_EQ(session().server(), nullptr);
    const auto last = sdk_double().last("sdk_server_logout");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->args[0], qv::test::arg_text(static_cast<const void*>(k_new)));
}

}  // namespace
