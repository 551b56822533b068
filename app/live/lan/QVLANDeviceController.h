#pragma once
// The cameras that answer a search on the local network, each opened in the
// live player by its address and port without any platform session. The
// list is written on the UI thread only. Any host on the network can answer,
// as often as it likes: answers from the search thread wait in a bounded
// inbox and reach the UI thread in batches (one post while a batch is
// waiting), the list holds at most k_max_lan_entries, and a new entry adds
// its one row instead of rebuilding the list.

#include <memory>
#include <mutex>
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

    // A shop's or home's network holds far fewer cameras; beyond this the
    // answers are a flood and are dropped.
    static constexpr size_t k_max_lan_entries = 256;
    // Answers waiting for the UI thread; more are dropped until it has taken
    // them (a real camera answers again at the next round of the search).
    static constexpr size_t k_max_waiting_answers = 256;

    const std::vector<qv::lan::LanEntry>& deviceByLAN() const { return deviceByLAN_; }
    // Appends an entry unless an equal one is listed or the list is full;
    // UI thread.
    void addDevToArray(const qv::lan::LanEntry& entry);

protected:
    void viewDidLoad() override;
    void viewWillDisappear() override;

private:
    // Answers from the search thread, taken by the UI thread in one batch.
    struct Inbox {
        std::mutex mutex;
        std::vector<qv::lan::LanEntry> waiting;
        bool posted = false;
    };
    void takeInbox();
    // True when the entry was new and listed.
    bool append(const qv::lan::LanEntry& entry);
    void addRow(const qv::lan::LanEntry& entry);
    void reload();
    void rowClicked(const qv::lan::LanEntry& entry);
    void openPlayer(int channel, const qv::lan::LanEntry& entry);

    std::vector<qv::lan::LanEntry> deviceByLAN_;
    std::vector<qv::lan::LanEntry> resultsData_;
    QLineEdit* searchBar_;
    QListWidget* tableView_;
    bool stopped_ = false;
    std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
};
