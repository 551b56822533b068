#pragma once
// The cameras that answer a search on the local network, each opened in the
// live player by its address and port without any platform session. The
// list is written on the UI thread only: answers from the search thread are
// handed over with post().

#include <memory>
#include <vector>

#include "app/platform/screen.h"
#include "lan_entry.h"

class QLineEdit;
class QListWidget;

class QVLANDeviceController : public qv::plat::Screen {
    Q_OBJECT
public:
    explicit QVLANDeviceController(QWidget* parent = nullptr);
    ~QVLANDeviceController() override;

    const std::vector<qv::lan::LanEntry>& deviceByLAN() const { return deviceByLAN_; }
    // Appends an entry unless an equal one is listed; UI thread.
    void addDevToArray(const qv::lan::LanEntry& entry);
    // Off: new screens do not search (a demo outside a private network
    // namespace must not broadcast).
    static void setSearchAllowed(bool allowed);

protected:
    void viewDidLoad() override;
    void viewWillDisappear() override;

private:
    void reload();
    void rowClicked(const qv::lan::LanEntry& entry);
    void openPlayer(int channel, const qv::lan::LanEntry& entry);

    std::vector<qv::lan::LanEntry> deviceByLAN_;
    std::vector<qv::lan::LanEntry> resultsData_;
    QLineEdit* searchBar_;
    QListWidget* tableView_;
    bool stopped_ = false;
    std::shared_ptr<int> token_ = std::make_shared<int>(0);
};
