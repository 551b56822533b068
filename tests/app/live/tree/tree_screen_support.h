#pragma once
// A scripted account for the device screens' tests: two groups, cameras on
// and off line, two multi-channel devices, and a session over the SDK
// double whose re-login the test controls.

#include <QLabel>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app/live/tree/player_hook.h"
#include "app/live/tree/tree_session.h"
#include "tests/app/support/screen_fixture.h"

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

// Re-login answers as the test says; it can be held until released.
struct Relogin {
    std::mutex mutex;
    std::condition_variable cv;
    bool hold = false;
    bool answer = true;
    std::atomic<int> calls{0};

    bool operator()() {
        ++calls;
        std::unique_lock lock(mutex);
        cv.wait(lock, [this] { return !hold; });
        return answer;
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            hold = false;
        }
        cv.notify_all();
    }
};

// Counts the re-logins that have finished, so a test can let its background
// work end before the next test resets the SDK double.
class CountingSession : public qv::tree::SdkTreeSession {
public:
    using SdkTreeSession::SdkTreeSession;
    bool reconnectAndRebuild() override {
        const bool r = SdkTreeSession::reconnectAndRebuild();
        ++finished;
        return r;
    }
    std::atomic<int> finished{0};
};

class DeviceScreenFixture : public ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        sdk_double().set_tree(scripted_account());
        server_ = reinterpret_cast<sdk_server_handle>(sdk_double().fake_address());
        tree_ = reinterpret_cast<sdk_tree_handle>(sdk_double().fake_address());
        relogin_ = std::make_shared<Relogin>();
        auto r = relogin_;
        session_ = std::make_shared<CountingSession>(server_, tree_, [r] { return (*r)(); });
        qv::tree::set_tree_session(session_);
        qv::live::clear_player_requests();
    }
    void TearDown() override {
        relogin_->release();
        // Background re-logins of this test end before the double is reset.
        wait_until([&] { return session_->finished.load() >= relogin_->calls.load(); });
        ScreenFixture::TearDown();
        qv::tree::set_tree_session(nullptr);
    }

    // The visible widget of that name (screens below the top one keep
    // theirs, hidden).
    template <class T = QWidget>
    T* shown(const QString& name) const {
        for (T* w : find_all<T>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }

    // The name shown in row i, or "" when there is no such row.
    QString row_name(int i) const {
        auto* row = shown(QString("row_%1").arg(i));
        if (row == nullptr) return {};
        auto* l = row->findChild<QLabel*>("cellLabel");
        return l ? l->text() : QString();
    }
    QString row_counts(int i) const {
        auto* row = shown(QString("row_%1").arg(i));
        auto* l = row ? row->findChild<QLabel*>("statistics") : nullptr;
        return l && l->isVisible() ? l->text() : QString();
    }
    std::vector<QString> row_names() const {
        std::vector<QString> out;
        for (int i = 0;; ++i) {
            if (shown(QString("row_%1").arg(i)) == nullptr) return out;
            out.push_back(row_name(i));
        }
    }

    sdk_server_handle server_ = nullptr;
    sdk_tree_handle tree_ = nullptr;
    std::shared_ptr<Relogin> relogin_;
    std::shared_ptr<CountingSession> session_;
};

}  // namespace qv::test
