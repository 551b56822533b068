/*
 * Runs the recordings screen, which switches between local recording files and the remote device
 * tree. Local names are read from localVideoPath into local_, shown one per row, played on
 * activation and deleted after a confirmation. The remote side builds tree_nodes_ from the
 * delegate's top-level nodes: groups first, then online devices, then offline ones, each sorted by
 * name. It flattens that into shown_ together with the children of expanded groups, then fills the
 * list from shown_. These three steps run in that order because shown_ points into tree_nodes_.
 */
#include "app/records/playback/QVRecordListViewController.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/platform/dialogs.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/toast.h"
#include "app/records/playback/QVRecordDeviceListViewController.h"
#include "app/records/playback/QVRecordPlayView.h"
#include "app/records/playback/local_record_files.h"
#include "app/records/playback/record_node_actions.h"
#include "app/records/playback/record_tree_rules.h"
#include "app/shell/core/QVAppDelegate.h"

namespace qv::app {

namespace {

// Builds a row and, for a group, the rows of its whole subtree, one level deeper each time.
// expanded is never set here, so every rebuild resets the expansion of every group.
RecordTreeRow make_row(const QVNodeRef& node, int level) {
    RecordTreeRow r;
    r.node = node;
    r.level = level;
    r.name = node_name(node.node, QStringLiteral("NULL"));
    r.group = node_type(node.node) == k_node_group;
    if (r.group)
        for (const QVNodeRef& c : children_of(node)) r.children.push_back(make_row(c, level + 1));
    return r;
}

}  // namespace

QVRecordListViewController::QVRecordListViewController(QWidget* parent) : Screen(parent) {
    setTitle(QStringLiteral("录像"));
    auto* layout = new QVBoxLayout(this);
    auto* seg = new QWidget(this);
    seg->setObjectName("segControl");
    auto* seg_layout = new QHBoxLayout(seg);
    seg_local_ = new QPushButton(QStringLiteral("本地录像"), seg);
    seg_local_->setObjectName("segLocal");
    seg_remote_ = new QPushButton(QStringLiteral("远程录像"), seg);
    seg_remote_->setObjectName("segRemote");
    // The two checkable buttons act as a segmented control. They are not in a button group, so
    // segAction sets both checked states itself.
    for (QPushButton* b : {seg_local_, seg_remote_}) {
        b->setCheckable(true);
        b->setStyleSheet(
            QStringLiteral("QPushButton{padding:6px;border:1px solid #2a7fd4}"
                           "QPushButton:checked{background:#2a7fd4;color:white}"));
        seg_layout->addWidget(b);
    }
    seg_local_->setChecked(true);
    connect(seg_local_, &QPushButton::clicked, this, [this] { segAction(0); });
    connect(seg_remote_, &QPushButton::clicked, this, [this] { segAction(1); });
    layout->addWidget(seg);

    local_table_ = new QListWidget(this);
    local_table_->setObjectName("localRecordTableView");
    remote_table_ = new QListWidget(this);
    remote_table_->setObjectName("remoteNodeListTableView");
    layout->addWidget(local_table_);
    layout->addWidget(remote_table_);
    delete_ = new QPushButton(QStringLiteral("删除"), this);
    delete_->setObjectName("btnDeleteLocal");
    // A click leaves the keys on the list, where the user goes on choosing;
    // Tab still reaches the button.
    delete_->setFocusPolicy(Qt::TabFocus);
    // Disabled until the local list has a current row.
    delete_->setEnabled(false);
    layout->addWidget(delete_, 0, Qt::AlignRight);
    connect(delete_, &QPushButton::clicked, this,
            [this] { deleteLocalRow(local_table_->currentRow()); });
    connect(local_table_, &QListWidget::currentRowChanged, this,
            [this](int row) { delete_->setEnabled(row >= 0); });
    // Local rows open on activation, while remote rows act on a single click.
    connect(local_table_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* i) { selectLocalRow(local_table_->row(i)); });
    connect(remote_table_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* i) { selectRemoteRow(remote_table_->row(i)); });
    if (QVAppDelegate* d = QVAppDelegate::sharedAppDelegate())
        connect(d, &QVAppDelegate::collectionsRebuilt, this,
                &QVRecordListViewController::collectionsChanged);
}

void QVRecordListViewController::collectionsChanged() {
    QVAppDelegate* d = QVAppDelegate::sharedAppDelegate();
    if (d == nullptr) return;
    const QList<QVObjNodePtr> level1 = d->expandViewArray();
    expandViewArray.assign(level1.begin(), level1.end());
    fillNodesArray();
    fillDisplayArray();
    reloadRemote();
}

void QVRecordListViewController::viewDidLoad() {
    // The remote rows are built from whatever expandViewArray already holds; only
    // collectionsChanged refreshes it from the delegate.
    initLoadLocalData();
    local_table_->show();
    delete_->show();
    remote_table_->hide();
    fillNodesArray();
    fillDisplayArray();
    reloadRemote();
}

void QVRecordListViewController::initLoadLocalData() {
    // Names come from the folder at localVideoPath, and reloadLocal shows them in local_'s order.
    local_ = local_record_names(localVideoPath);
    reloadLocal();
}

void QVRecordListViewController::reloadLocal() {
    local_table_->clear();
    for (const QString& n : local_) {
        auto* item = new QListWidgetItem(n, local_table_);
        item->setSizeHint(QSize(0, 49));
    }
}

void QVRecordListViewController::segAction(int segment) {
    if (segment == 1) {
        // Without the remote-records right the click is undone. The click has already checked the
        // remote button, so the local one is checked again and the remote one cleared.
        if (!(deviceActor & k_remote_records_right)) {
            qv::plat::show_toast(QStringLiteral("没有权限"));
            seg_local_->setChecked(true);
            seg_remote_->setChecked(false);
            return;
        }
        seg_remote_->setChecked(true);
        seg_local_->setChecked(false);
        local_table_->hide();
        delete_->hide();
        remote_table_->show();
        reloadRemote();
    } else if (segment == 0) {
        seg_local_->setChecked(true);
        seg_remote_->setChecked(false);
        local_table_->show();
        delete_->show();
        remote_table_->hide();
        // Going back to local redraws from local_ without reading the folder again.
        reloadLocal();
    }
}

void QVRecordListViewController::deleteLocalRow(int row) {
    if (row < 0 || row >= local_.size()) return;
    // A recording deleted is lost for good: one click must not do it. The
    // name is kept rather than the row, which is looked up again on 确定.
    QPointer<QVRecordListViewController> self(this);
    qv::plat::AlertContent content;
    content.message = QStringLiteral("是否删除该录像?");
    content.cancel = QStringLiteral("取消");
    content.others = {QStringLiteral("确定")};
    // Only index 1 is acted on, taken as the 确定 button. The QPointer makes a reply that arrives
    // after the screen is gone do nothing.
    qv::plat::show_alert(this, content, [self, name = local_[row]](int index) {
        if (index == 1 && self) self->removeLocalRecord(name);
    });
}

void QVRecordListViewController::removeLocalRecord(const QString& name) {
    const int row = static_cast<int>(local_.indexOf(name));
    // When the name is no longer listed, or delete_local_record returns false, the list is left as
    // it is.
    if (row < 0 || !delete_local_record(localVideoPath, local_, name)) return;
    // Only the row goes: the rows above stay where they were under the
    // pointer, and the one that takes its place (the last one, at the end)
    // is the one selected.
    delete local_table_->takeItem(row);
    // E.g. deleting row 2 of 5 selects the new row 2, and deleting row 4 of 5 selects row 3.
    // Deleting the only row gives -1, which leaves no current row and disables the delete button.
    local_table_->setCurrentRow(std::min(row, local_table_->count() - 1));
}

void QVRecordListViewController::selectLocalRow(int row) {
    if (row < 0 || row >= local_.size()) return;
    // Without a navigation to push onto, nothing is made (nor leaked).
    auto* nav = navigationController();
    if (nav == nullptr) return;
    auto* view = new QVRecordPlayView;
    view->setLocalVideoPath(localVideoPath);
    view->setVideoName(local_[row]);
    view->setIsLocalVideo(true);
    nav->push(view, true);
    view->StartLocalRecordVideoPlayInback();
}

void QVRecordListViewController::fillNodesArray() {
    std::vector<RecordTreeRow> groups, online, offline;
    for (const QVObjNodePtr& n : expandViewArray) {
        if (!n) continue;
        RecordTreeRow r = make_row(n->node(), 1);
        if (r.group)
            groups.push_back(std::move(r));
        else if (node_online(n->getNodeHandel()))
            online.push_back(std::move(r));
        else
            offline.push_back(std::move(r));
    }
    const std::function<QString(const RecordTreeRow&)> name = [](const RecordTreeRow& r) {
        return r.name;
    };
    sort_rows_by_name(groups, name);
    sort_rows_by_name(online, name);
    sort_rows_by_name(offline, name);
    tree_nodes_ = std::move(groups);
    for (auto* part : {&online, &offline})
        for (auto& r : *part) tree_nodes_.push_back(std::move(r));
}

void QVRecordListViewController::fillDisplayArray() {
    shown_.clear();
    for (const RecordTreeRow& r : tree_nodes_) {
        // Only one level of children is flattened. An expanded top-level group shows its direct
        // children at level 2, and deeper groups open in their own list.
        shown_.push_back(&r);
        if (r.expanded)
            for (const RecordTreeRow& c : r.children) shown_.push_back(&c);
    }
}

void QVRecordListViewController::reloadRemote() {
    remote_table_->clear();
    for (const RecordTreeRow* r : shown_)
        remote_table_->addItem(node_row(r->node.node, r->name, r->level, r->expanded));
}

void QVRecordListViewController::selectRemoteRow(int row) {
    if (row < 0 || row >= static_cast<int>(shown_.size())) return;
    const RecordTreeRow* r = shown_[static_cast<std::size_t>(row)];
    switch (node_type(r->node.node)) {
        case k_node_device:
            present_record_form(this, r->node, QStringLiteral("0"));
            break;
        case k_node_multi_channel:
            show_channel_sheet(this, r->node);
            break;
        case k_node_group:
            // A group at level 2 or deeper opens a device list in tree order. A level-1 group
            // toggles its expansion, and the rows are rebuilt from the same tree_nodes_.
            if (r->level >= 2) {
                auto* nav = navigationController();
                if (nav == nullptr) break;
                auto* list = new QVRecordDeviceListViewController;
                list->setGroup(r->node, QVRecordDeviceListViewController::Order::tree);
                nav->push(list, true);
            } else {
                // The rows belong to tree_nodes_, which is not const; shown_ only holds const
                // pointers to them.
                const_cast<RecordTreeRow*>(r)->expanded = !r->expanded;
                fillDisplayArray();
                reloadRemote();
            }
            break;
        default:
            break;
    }
}

}  // namespace qv::app
