/*
 * Shows the results of one record search and opens playback for a chosen row. openFor copies the
 * form's choice into request, pushes the list and starts the search. The search runs in the
 * background with its own copies of request and of the shared DeviceSessions pointer, and posts
 * its result back, where showResult fills one row per recording. Clicking a row pushes a
 * QVRecordPlayView for that recording and starts remote playback.
 */
#include "app/records/playback/QVRemoteRecordListViewController.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/platform/background.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/plain_tooltip.h"
#include "app/platform/toast.h"
#include "app/records/playback/QVRecordPlayView.h"
#include "app/records/playback/QVSelectedRecordDateView.h"
#include "app/records/playback/device_sessions.h"

namespace qv::app {

QVRemoteRecordListViewController::QVRemoteRecordListViewController(QWidget* parent)
    : Screen(parent), sessions_(std::make_shared<DeviceSessions>()) {
    setTitle(QStringLiteral("录像列表"));
    auto* layout = new QVBoxLayout(this);
    activity_ = new QLabel(QStringLiteral("正在搜索录像..."), this);
    activity_->setObjectName("activityView");
    activity_->setAlignment(Qt::AlignCenter);
    layout->addWidget(activity_);
    table_ = new QListWidget(this);
    table_->setObjectName("fileListTableView");
    layout->addWidget(table_);
    connect(table_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { openRow(table_->row(item)); });
}

QVRemoteRecordListViewController::~QVRemoteRecordListViewController() = default;

void QVRemoteRecordListViewController::startSearchFileList() {
    if (searching_) return;  // a list searches once
    searching_ = true;
    // The search holds the sessions and the request itself: the screen may
    // go while it runs.
    auto sessions = sessions_;
    const RecordSearchRequest req = request;
    QPointer<QVRemoteRecordListViewController> self(this);
    qv::plat::run_in_background([self, sessions, req] {
        RecordSearchResult result = run_record_search(req, sessions);
        // The result is moved into the posted task; if the list is already gone it is dropped, and
        // the sessions go when their last shared copy does.
        qv::plat::post([self, result = std::move(result)]() mutable {
            if (self) self->showResult(std::move(result));
        });
    });
}

void QVRemoteRecordListViewController::showResult(RecordSearchResult result) {
    searching_ = false;
    // Replaces any earlier rows; a row's index maps straight into file_list_, which openRow relies
    // on.
    file_list_ = std::move(result.fileList);
    table_->clear();
    for (const auto& r : file_list_) {
        auto* item = new QListWidgetItem(r.startTime, table_);
        QFont f = item->font();
        f.setBold(true);
        f.setPointSize(11);
        item->setFont(f);
        item->setToolTip(qv::plat::plain_tooltip(r.fileName));  // the device's name, as it is
    }
    activity_->hide();
    // The search's message is shown even when rows were found.
    if (!result.message.isEmpty()) qv::plat::show_toast(result.message);
}

void QVRemoteRecordListViewController::openRow(int row) {
    // Clicks outside the list's rows are ignored.
    if (row < 0 || row >= static_cast<int>(file_list_.size())) return;
    // Without a navigation to push onto, nothing is made: a player nobody
    // shows would keep its device session signed in for good.
    auto* nav = navigationController();
    if (nav == nullptr) return;
    const QVRecordVideoObject& r = file_list_[static_cast<std::size_t>(row)];
    auto* view = new QVRecordPlayView;
    view->Setmyuserid(r.userId);
    view->setRecordInfo(r);
    view->setIsLocalVideo(false);
    nav->push(view, true);
    // The view is pushed before playback starts, so playback runs in a view that is already shown.
    view->StartRemoteRecordVideoPlayInback();
}

QVRemoteRecordListViewController* QVRemoteRecordListViewController::openFor(
    qv::plat::Screen* nav_from, QVSelectedRecordDateView* form) {
    auto* list = new QVRemoteRecordListViewController;
    list->request.channelId = form->channelId;
    list->request.startTime = form->startTime;
    list->request.endTime = form->endTime;
    list->request.node = form->selectednode;
    list->request.fileType = form->fileType;
    list->request.connectMode = form->connectMode;
    if (auto* nav = nav_from->navigationController()) nav->push(list, true);
    list->startSearchFileList();
    // The form is closed only after its values are copied into request, so the list keeps nothing
    // that points into the form.
    form->dismiss(true);
    return list;
}

}  // namespace qv::app
