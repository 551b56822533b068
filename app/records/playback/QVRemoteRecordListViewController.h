#pragma once
// The result list of a record search: it searches once, in the background,
// and shows one row per recording; a row opens the playback view. The
// device sessions of its search stay logged in while the list, its search or
// a playback pushed from it still needs them.

#include <memory>
#include <vector>

#include "app/platform/screen.h"
#include "app/records/playback/record_search.h"

class QLabel;
class QListWidget;

namespace qv::app {

class QVSelectedRecordDateView;

class QVRemoteRecordListViewController : public qv::plat::Screen {
    Q_OBJECT
public:
    explicit QVRemoteRecordListViewController(QWidget* parent = nullptr);
    ~QVRemoteRecordListViewController() override;

    RecordSearchRequest request;
    void startSearchFileList();

    const std::vector<QVRecordVideoObject>& fileList() const { return file_list_; }
    bool searching() const { return searching_; }
    void openRow(int row);

    // The opener's side of the search form: push a result list for the
    // form's choice onto nav_from's navigation, start it, close the form.
    static QVRemoteRecordListViewController* openFor(qv::plat::Screen* nav_from,
                                                     QVSelectedRecordDateView* form);

private:
    void showResult(RecordSearchResult result);

    QListWidget* table_;
    QLabel* activity_;
    std::vector<QVRecordVideoObject> file_list_;
    std::shared_ptr<DeviceSessions> sessions_;
    bool searching_ = false;
};

}  // namespace qv::app
