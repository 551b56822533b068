#pragma once
// A scripted account for the device screens' tests: two groups, cameras on
// and off line, two multi-channel devices, signed in on the application's
// session over the SDK double, whose re-sign-ins the test controls.

#include <QLabel>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app/live/tree/player_hook.h"
#include "tests/app/support/app_session.h"
#include "tests/app/support/screen_fixture.h"
#include "tree_rows_reading.h"

namespace qv::test {

inline TreeNode channels_of(unsigned id, const char* name, const char* sn, int online_channels,
                            bool online = true) {
    std::vector<TreeNode> ch;
    const char* names[] = {"Door", "Hall", "Yard", "Gate"};
    for (int i = 0; i < 4; ++i)
        ch.push_back(TreeNode::channel(id * 10 + i, names[i], i + 1, i < online_channels));
    return TreeNode::multi_device(id, name, sn, ch, online);
}

// root: Shops [Lab, nvr(4 ch, 2 on)], archive [], door, gate (offline),
// hall (4 ch).
inline TreeNode scripted_account() {
    auto lab = TreeNode::device(11, "Lab", "SN00000000011", true);
    lab.uri = "10.1.1.11:8011";
    auto door = TreeNode::device(3, "door", "XXABYY0000003", true);
    door.uri = "10.1.1.3:9003";
    return TreeNode::group(
        0, "root",
        {
            TreeNode::group(1, "Shops", {lab, channels_of(12, "nvr", "SN00000000012", 2)}),
            TreeNode::group(2, "archive"),
            door,
            TreeNode::device(4, "gate", "SN00000000004", false),
            channels_of(5, "hall", "SN00000000005", 4),
        });
}

// The platform's answer to the re-sign-ins: a new session, which the test
// can hold back until it releases it; counts the re-sign-ins.
struct Relogin {
    std::mutex mutex;
    std::condition_variable cv;
    bool hold = false;
    std::atomic<int> calls{0};

    int operator()(sdk_server_handle* out, char* text, int text_size) {
        ++calls;
        {
            std::unique_lock lock(mutex);
            cv.wait(lock, [this] { return !hold; });
        }
        if (text != nullptr && text_size > 0) text[0] = '\0';
        *out = reinterpret_cast<sdk_server_handle>(sdk_double().fake_address());
        return SDK_OK;
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            hold = false;
        }
        cv.notify_all();
    }
};

// The device screens on the application's own session: the application
// starts, signs in to the scripted account as the login does, and every
// later login is a re-sign-in that relogin_ answers.
class DeviceScreenFixture : public TreeRowsReading<ScreenFixture> {
protected:
    void SetUp() override {
        TreeRowsReading::SetUp();
        app_ = std::make_unique<AppSession>();
        app_->launch();
        signIn(scripted_account());
        qv::live::clear_player_requests();
    }
    void TearDown() override {
        if (relogin_) relogin_->release();
        // The screens' background work (re-sign-ins among it) ends here,
        // before the session it uses goes.
        TreeRowsReading::TearDown();
        app_.reset();
    }

    // Signs in to that account, ending a running session first as the
    // login screen does when it appears again.
    void signIn(TreeNode account) {
        if (relogin_) relogin_->release();
        sdk_double().hooks.sdk_server_login = nullptr;
        app_->signOut();
        sdk_double().set_tree(std::move(account));
        ASSERT_TRUE(app_->signIn());
        relogin_ = std::make_shared<Relogin>();
        sdk_double().hooks.sdk_server_login =
            [r = relogin_](const _SERVER_LOGIN_PARAM*, sdk_server_handle* out, char* text,
                           int text_size) { return (*r)(out, text, text_size); };
    }
    QVAppDelegate& delegate() { return app_->delegate(); }
    // The fixture's session ended, then a sign-in on the login screen, as
    // the user signs in; the tab bar the login pushes, or null.
    qv::plat::TabBarController* signInOnLoginScreen() {
        app_->signOut();
        return app_->signInOnLoginScreen();
    }

    std::unique_ptr<AppSession> app_;
    std::shared_ptr<Relogin> relogin_;
};

}  // namespace qv::test
