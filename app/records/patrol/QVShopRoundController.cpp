/*
 * Builds the shop-patrol screen and drives it. The constructor sets the default range, build()
 * creates the option bar, the counts list and the item manager, and viewWillAppear starts the
 * first fetch. reload() copies the range and camera into a background job that calls the client,
 * then hands the answers back on the UI thread, where show_counts and show_items redraw only if
 * their fetch is still the newest. Adding and deleting items also run the client in the background
 * and then refetch the items; pending_ counts the jobs in flight, so loading() tells whether any
 * is running. items_ maps each item name to its ID and selection, and redraw_items rebuilds the
 * manager from it after every change.
 */
#include "app/records/patrol/QVShopRoundController.h"

#include <QDate>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "app/platform/background.h"
#include "app/platform/dialogs.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/progress_hud.h"
#include "app/platform/ui_thread.h"
#include "app/records/patrol/QVDateRangePanel.h"
#include "app/records/patrol/QVDetailShopPatrolController.h"
#include "app/records/patrol/QVPatrolSelectController.h"
#include "app/records/patrol/patrol_bar.h"
#include "app/records/patrol/patrol_item_name.h"
#include "app/shell/core/QVAppDelegate.h"

namespace {
// The default range: the last seven days, today included.
constexpr int k_default_days_back = 6;
// The manager holds at most this many items.
constexpr int k_most_items = 10;
// Data role under which each manager cell keeps its item name; the click handler reads it back to
// find the entry in items_.
constexpr int k_name_role = Qt::UserRole + 1;

// Formats a day as year-month-day with zero-padded month and day; the constructor appends the time
// of day to it.
QString day_text(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}
}  // namespace

// Uses the process-wide client; the second constructor accepts any client, so a screen can be
// given another one.
QVShopRoundController::QVShopRoundController(QWidget* parent)
    : QVShopRoundController(QVShopPatrol::sharedShopPatrol(), parent) {}

QVShopRoundController::QVShopRoundController(QVShopPatrol& patrol, QWidget* parent)
    : Screen(parent), patrol_(patrol) {
    setObjectName(QStringLiteral("QVShopRoundController"));
    setTitle(QStringLiteral("巡店"));
    const QDate today = QDate::currentDate();
    // With k_default_days_back at 6, the range covers today and the six days before it: seven
    // whole days, from midnight of the first day to the last second of today.
    startTime_ = day_text(today.addDays(-k_default_days_back)) + QStringLiteral("T00:00:00");
    endTime_ = day_text(today) + QStringLiteral("T23:59:59");
    build();
}

void QVShopRoundController::build() {
    auto* layout = new QVBoxLayout(this);
    optionBar_ = new QWidget(this);
    auto* row = new QHBoxLayout(optionBar_);
    row->setContentsMargins(0, 0, 0, 0);
    const QString titles[] = {QStringLiteral("选择摄像机"), QStringLiteral("选择日期"),
                              QStringLiteral("查看详细记录")};
    const QString subtitles[] = {QStringLiteral("默认为全部"), QStringLiteral("默认为最近一周"),
                                 QString()};
    // Creates three option cells, one per slot of options_: camera, date range and detailed
    // records. Their object names patrol_option_0 to patrol_option_2 follow the index.
    for (int i = 0; i < 3; ++i) {
        options_[i] = new QVShopPatrolOptionCell(titles[i], subtitles[i], optionBar_);
        options_[i]->setObjectName(QStringLiteral("patrol_option_%1").arg(i));
        row->addWidget(options_[i]);
    }
    connect(options_[0], &QToolButton::clicked, this, &QVShopRoundController::chooseCamera);
    connect(options_[1], &QToolButton::clicked, this, &QVShopRoundController::datePicker);
    connect(options_[2], &QToolButton::clicked, this, &QVShopRoundController::showDetails);
    layout->addWidget(optionBar_);

    auto* countsTitle = new QLabel(QStringLiteral("巡店记录"), this);
    countsTitle->setObjectName(QStringLiteral("patrol_counts_title"));
    layout->addWidget(countsTitle);
    counts_ = new QListWidget(this);
    counts_->setObjectName(QStringLiteral("patrol_counts"));
    counts_->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(counts_, 2);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("QVHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto* headerTitle = new QLabel(QStringLiteral("巡查项管理"), header);
    headerTitle->setFixedWidth(200);
    headerRow->addWidget(headerTitle);
    headerRow->addStretch();
    // Each header button gets an object name so it can be found by name, as the demo walk does for
    // patrol_edit and patrol_select_all.
    auto add_button = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, header);
        b->setObjectName(QString::fromLatin1(name));
        headerRow->addWidget(b);
        return b;
    };
    connect(add_button("patrol_add", QStringLiteral("添加")), &QPushButton::clicked, this,
            &QVShopRoundController::add_item);
    connect(add_button("patrol_delete", QStringLiteral("删除")), &QPushButton::clicked, this,
            &QVShopRoundController::remove_items);
    connect(add_button("patrol_select_all", QStringLiteral("全选")), &QPushButton::clicked, this,
            &QVShopRoundController::select_all);
    editButton_ = add_button("patrol_edit", QStringLiteral("编辑"));
    editButton_->setStyleSheet(QStringLiteral("color: rgb(43,126,212);"));
    // The edit button toggles editing; set_editing clears any selection first, so entering or
    // leaving edit mode always starts with nothing chosen.
    connect(editButton_, &QPushButton::clicked, this, [this] { set_editing(!editing_); });
    layout->addWidget(header);

    manager_ = new QListWidget(this);
    manager_->setObjectName(QStringLiteral("patrol_items"));
    manager_->setViewMode(QListView::IconMode);
    manager_->setFlow(QListView::LeftToRight);
    manager_->setWrapping(true);
    manager_->setResizeMode(QListView::Adjust);
    manager_->setSpacing(6);
    manager_->setSelectionMode(QAbstractItemView::NoSelection);
    // Clicks change the selection only in edit mode. The name stored under k_name_role always
    // comes from items_ through redraw_items, so the lookup finds an existing entry. Redrawing
    // rebuilds every cell, so the clicked item pointer is stale afterwards.
    connect(manager_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (!editing_ || !item) return;
        Item& entry = items_[item->data(k_name_role).toString()];
        entry.selected = !entry.selected;
        redraw_items();
    });
    layout->addWidget(manager_, 1);

    addPatrolTextField_ = new QLineEdit(this);
    addPatrolTextField_->setObjectName(QStringLiteral("patrol_name_field"));
    addPatrolTextField_->setPlaceholderText(QStringLiteral("巡查项名称"));
    addPatrolTextField_->hide();
    connect(addPatrolTextField_, &QLineEdit::returnPressed, this,
            &QVShopRoundController::name_entered);
    // The filter lets eventFilter close the field on Escape, or when focus moves on to another
    // control.
    addPatrolTextField_->installEventFilter(this);
    layout->addWidget(addPatrolTextField_);
}

void QVShopRoundController::viewDidLoad() {}

// Every appearance refetches both the counts and the items behind the progress overlay.
void QVShopRoundController::viewWillAppear() {
    reload(true, true, true);
}

// pending_ goes up here and comes down in done, on either path. A kind that is not requested gets
// ticket 0 and is skipped in done. The range and the camera are copied, so later changes on the UI
// thread cannot reach a running job. result is shared between the work and done, and the QPointer
// lets done skip a screen that was deleted in the meantime.
void QVShopRoundController::reload(bool counts, bool items, bool overlay) {
    ++pending_;
    const qv::plat::LatestRequest::Ticket counts_ticket = counts ? counts_fetch_.start() : 0;
    const qv::plat::LatestRequest::Ticket items_ticket = items ? items_fetch_.start() : 0;
    const QString start = startTime_, end = endTime_, sn = sn_;
    QPointer<QVShopRoundController> self(this);
    QVShopPatrol* patrol = &patrol_;
    auto result = std::make_shared<
        std::pair<std::optional<QVPatrolRecords>, std::optional<QVPatrolItemMap>>>();
    auto work = [=] {
        if (counts) result->first = patrol->patrolAnalyticItems(start, end, sn);
        if (items) result->second = patrol->patroItems();
    };
    auto done = [=] {
        if (!self) return;
        // An answer overtaken by a newer request of the same kind is dropped.
        if (counts && self->counts_fetch_.finish(counts_ticket)) self->show_counts(result->first);
        if (items && self->items_fetch_.finish(items_ticket)) self->show_items(result->second);
        --self->pending_;
        emit self->loaded();
    };
    // With overlay, the progress HUD runs the work and takes done as its completion. Without it,
    // the work runs in the background and done is posted to the UI thread, so views are touched
    // only there.
    if (overlay) {
        qv::plat::ProgressHud::run(
            this, QString(), [work](const auto&) { work(); }, done);
    } else {
        qv::plat::run_in_background([work, done] {
            work();
            qv::plat::post(done);
        });
    }
}

// A missing answer keeps the previous rows and shows k_counts_failed. Otherwise field 1 of each
// record is the item name and field 2 is its count. value() gives an empty text for a short
// record, and toLongLong reads that as 0.
void QVShopRoundController::show_counts(const std::optional<QVPatrolRecords>& counts) {
    if (!counts) {
        message(QString::fromUtf8(k_counts_failed));
        return;
    }
    counts_->clear();
    // The largest count is computed once over the whole list, before any row is made, and scales
    // every row's bar.
    const long long largest = QVShopPatrol::maxPatrolItemCountByPatrolAnalyticItems(counts);
    for (int row = 0; row < counts->size(); ++row) {
        const QVPatrolRecord& count = counts->at(row);
        const QString name = count.value(1), number = count.value(2);
        auto* cell = new QVPatrolItemCell;
        cell->setObjectName(QStringLiteral("patrol_count_%1").arg(row));
        cell->setItem(name, number);
        // The row index picks the bar colour, so colours follow row order and repeat after ten
        // rows.
        cell->setImage(patrolBarPicture(row), number.toLongLong(), largest);
        auto* item = new QListWidgetItem(counts_);
        // Each row takes the cell's minimum height, but never less than 44.
        item->setSizeHint(cell->minimumSizeHint().expandedTo(QSize(0, 44)));
        counts_->setItemWidget(item, cell);
    }
}

void QVShopRoundController::show_items(const std::optional<QVPatrolItemMap>& items) {
    // A failed fetch keeps the items shown; the client has said so already.
    if (!items) return;
    // Every item starts unselected, so a refetch drops any selection. Names come from the map's
    // keys and IDs from its values.
    items_.clear();
    for (auto it = items->cbegin(); it != items->cend(); ++it)
        items_[it.key()] = {false, it.value()};
    redraw_items();
}

// Rebuilds every cell from items_ in key order, which is by name because the container is a QMap.
// Selected items are drawn blue and the others grey.
void QVShopRoundController::redraw_items() {
    manager_->clear();
    for (auto it = items_.cbegin(); it != items_.cend(); ++it) {
        auto* item = new QListWidgetItem(it.key(), manager_);
        item->setData(k_name_role, it.key());
        item->setSizeHint(QSize(96, 36));
        item->setTextAlignment(Qt::AlignCenter);
        item->setForeground(Qt::white);
        item->setBackground(it->selected ? QColor(43, 126, 212) : QColor(150, 160, 170));
    }
}

QStringList QVShopRoundController::selectedItems() const {
    QStringList names;
    for (auto it = items_.cbegin(); it != items_.cend(); ++it)
        if (it->selected) names << it.key();
    return names;
}

// Called before adding, on entering or leaving edit mode, and when a delete is cancelled or
// refused.
void QVShopRoundController::clear_selection() {
    for (Item& item : items_) item.selected = false;
    redraw_items();
}

// Hides the tab bar while editing; closing the date panel restores it to match editing_.
void QVShopRoundController::set_editing(bool on) {
    clear_selection();
    editing_ = on;
    editButton_->setText(on ? QStringLiteral("取消") : QStringLiteral("编辑"));
    setTabBarHidden(this, on);
}

void QVShopRoundController::message(const QString& text) {
    QVAppDelegate::sharedAppDelegate()->ShowPostAlertMessage(text, this);
}

// Refuses to open the name field once k_most_items (10) items exist. The selection is cleared
// either way.
void QVShopRoundController::add_item() {
    clear_selection();
    if (items_.size() >= k_most_items) {
        message(QStringLiteral("巡查项已达到最大条数，请删除后再添加！"));
        return;
    }
    addPatrolTextField_->show();
    addPatrolTextField_->setFocus();
}

void QVShopRoundController::name_entered() {
    const QVPatrolItemNameCheck check =
        checkPatrolItemName(addPatrolTextField_->text(), items_.keys());
    if (!check.accepted) {
        message(check.message);
        addPatrolTextField_->clear();
        addPatrolTextField_->setFocus();
        return;
    }
    close_name_field();
    QPointer<QVShopRoundController> self(this);
    QVShopPatrol* patrol = &patrol_;
    const QString name = check.name;
    ++pending_;
    qv::plat::run_in_background([=] {
        QString code;
        // code is read only after addPatrolItemsByName returns. It holds whatever the completion
        // set, or stays empty, which counts as a failure below.
        patrol->addPatrolItemsByName(name, [&](const QString& c) { code = c; });
        qv::plat::post([=] {
            if (!self) return;
            --self->pending_;
            // Only code "0" counts as success; any other code, or none, shows the no-permission
            // message. The items are refetched without the overlay either way.
            self->message(code == QLatin1String("0") ? QStringLiteral("添加成功")
                                                     : QStringLiteral("该账号没有权限执行该操作"));
            self->reload(false, true, false);
        });
    });
}

void QVShopRoundController::close_name_field() {
    addPatrolTextField_->clear();
    addPatrolTextField_->hide();
}

// Returns true only to swallow Escape. Every other event, including the FocusOut that closes the
// field, still goes on to Screen.
bool QVShopRoundController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == addPatrolTextField_ && addPatrolTextField_->isVisible()) {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            close_name_field();
            return true;
        }
        // The user went on elsewhere (a click or tab to another control);
        // a window losing focus, or a message shown over it, keeps the field.
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
            if (why == Qt::MouseFocusReason || why == Qt::TabFocusReason ||
                why == Qt::BacktabFocusReason)
                close_name_field();
        }
    }
    return Screen::eventFilter(watched, event);
}

// Deletes by ID rather than by name, collecting the IDs of the selected items in name order. With
// nothing selected it only shows a message.
void QVShopRoundController::remove_items() {
    QStringList ids;
    for (auto it = items_.cbegin(); it != items_.cend(); ++it)
        if (it->selected) ids << it->id;
    if (ids.isEmpty()) {
        message(QStringLiteral("请选择需要删除的巡查项！"));
        return;
    }
    const auto buttons = qv::plat::sheet_buttons(QStringLiteral("取消"), QStringLiteral("确定"), {},
                                                 qv::plat::SheetOrder::CancelLast);
    QPointer<QVShopRoundController> self(this);
    // Only index 0 goes ahead with the delete; any other answer clears the selection.
    qv::plat::show_action_sheet(this, QStringLiteral("确定要删除吗？"), buttons, 1, [=](int index) {
        if (!self) return;
        if (index != 0) {
            self->clear_selection();
            return;
        }
        QVShopPatrol* patrol = &self->patrol_;
        // IDs are joined with commas, so IDs 3 and 7 give "3,7".
        const QString joined = ids.join(QLatin1Char(','));
        ++self->pending_;
        qv::plat::run_in_background([=] {
            QString code;
            patrol->removePatrolItemsByName(joined, [&](const QString& c) { code = c; });
            qv::plat::post([=] {
                if (!self) return;
                --self->pending_;
                // On success both the counts and the items are refetched; otherwise the selection
                // is cleared and the shown items stay.
                if (code == QLatin1String("0")) {
                    self->message(QStringLiteral("删除成功"));
                    self->reload(true, true, false);
                } else {
                    self->message(QStringLiteral("该账号没有权限执行该操作"));
                    self->clear_selection();
                }
            });
        });
    });
}

// Selects every item whether or not the screen is editing; toggling single items by click works
// only while editing.
void QVShopRoundController::select_all() {
    for (Item& item : items_) item.selected = true;
    redraw_items();
}

void QVShopRoundController::chooseCamera() {
    // Without a navigation to push onto, nothing is made (nor leaked).
    auto* nav = navigationController();
    if (nav == nullptr) return;
    // A device choice stores its serial number, shows its name as the option's subtitle and
    // refetches only the counts.
    auto* picker = new QVPatrolSelectController;
    connect(picker, &QVPatrolSelectController::deviceChanged, this,
            [this](const QString& name, const QString& sn) {
                sn_ = sn;
                options_[0]->setSubtitle(name);
                reload(true, false, false);
            });
    nav->push(picker);
}

// Opens one panel at a time: panel_ is a QPointer, so it becomes null again once the panel is
// destroyed. While the panel is open, the option bar is disabled and the tab bar hidden. The panel
// is placed just below the option bar.
void QVShopRoundController::datePicker() {
    if (panel_) return;
    setTabBarHidden(this, true);
    optionBar_->setEnabled(false);
    panel_ = new QVDateRangePanel(this, dates_, optionBar_->geometry().bottom() + 1);
    // A chosen range replaces both bounds and refetches both the counts and the items.
    connect(panel_, &QVDateRangePanel::chosen, this, [this](const QVDateRangeChoice::Range& r) {
        startTime_ = r.startTime;
        endTime_ = r.endTime;
        options_[1]->setSubtitle(r.subtitle);
        reload(true, true, false);
    });
    connect(panel_, &QVDateRangePanel::closed, this, [this] {
        optionBar_->setEnabled(true);
        setTabBarHidden(this, editing_);
    });
}

// The details screen gets the same client, plus the range and camera current at this moment.
void QVShopRoundController::showDetails() {
    if (auto* nav = navigationController())
        nav->push(new QVDetailShopPatrolController(patrol_, startTime_, endTime_, sn_));
}
