#pragma once
// The device tree screen, first tab after sign-in: the account's groups and
// cameras as an expandable list, search over the whole account, the channel
// sheet of multi-channel devices, deleting cameras, the refresh of the whole
// tree with its time-out, the unread-alarm mark on the second tab, and the
// ways to the add-device menu and the local-network list.
//
//   UI thread:    refresh -> shade, race(1500 s) ------------------+
//   background:   reconnectAndRebuild() -> race.claim()? -> post(done)
//   time-out:     race.claim()? -> shade off, "刷新设备列表超时"
//
// The refresh signs in once: when its re-login succeeded the rows are
// rebuilt from the lists it made, without a second re-login on the UI
// thread. A refresh that timed out leaves the rows as they are when its
// re-login answers at last (their tree stays with them); any other
// replacement of the session's collections rebuilds them.

#include <memory>

#include "DeviceRowsScreen.h"

namespace qv::plat {
class TimeoutRace;
}

class QVExpandViewController : public qv::tree::DeviceRowsScreen {
    Q_OBJECT
public:
    explicit QVExpandViewController(int64_t actor, QWidget* parent = nullptr);

    // Rebuilds the rows from the session (every group folds).
    void RefreshExpandDisplayArray();
    // The pull-to-refresh.
    void QVreloadTableViewDataSource();
    bool reloading() const { return reloading_; }

    static constexpr std::chrono::seconds k_refresh_timeout{1500};

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void collectionsChanged() override;

private:
    void markMessageBar();
    void AutoPlayInterface();
    void doneLoading();
    void refreshTimedOut();

    bool reloading_ = false;
    std::shared_ptr<qv::plat::TimeoutRace> refreshRace_;
    // Refreshes that timed out and whose re-login has not answered yet.
    int lateRefreshes_ = 0;
};
