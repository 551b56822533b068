/*
 * Runs the live player's shop-patrol panel from permission check to saved record. initShopRound
 * asks and loads items off the UI thread, then posts the result back. shopRound clears the old
 * capture and raises an atomic flag, and the display thread's first picture after that is encoded
 * and stored under picture_lock_ with its node. The user toggles items, then savePatrol gathers
 * IDs, picture and node and saves off the UI thread. Every job posted back checks a QPointer
 * first, so nothing touches a destroyed panel.
 */
#include "app/live/patrolcapture/QVShopRoundCapture.h"

#include <QBuffer>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/platform/background.h"
#include "app/platform/progress_hud.h"
#include "app/platform/ui_thread.h"
#include "app/shell/core/QVAppDelegate.h"

namespace {
// The capture is sent small: JPEG at a tenth of full quality.
constexpr int k_jpeg_quality = 10;
// Role holding the item's name, the key into allPatrolItems_.
constexpr int k_name_role = Qt::UserRole + 1;

// A node text; the node keeps it (only copied here).
QString node_text(int (*get)(sdk_node_handle, char**), sdk_node_handle node) {
    char* text = nullptr;
    // Empty when the getter fails or gives no text.
    return get(node, &text) == 0 && text ? QString::fromUtf8(text) : QString();
}

void say(const QString& text, QWidget* view) {
    // Without an app delegate the message is dropped.
    if (auto* d = QVAppDelegate::sharedAppDelegate()) d->ShowPostAlertMessage(text, view);
}
}  // namespace

QVShopRoundCapture::QVShopRoundCapture(QWidget* player, QPushButton* button,
                                       std::function<QVNodeRef()> node)
    : QVShopRoundCapture(player, button, std::move(node), QVShopPatrol::sharedShopPatrol()) {}

QVShopRoundCapture::QVShopRoundCapture(QWidget* player, QPushButton* button,
                                       std::function<QVNodeRef()> node, QVShopPatrol& patrol)
    : QWidget(player),
      button_(button),
      node_(std::move(node)),
      patrol_(patrol),
      panel_(new QListWidget(this)) {
    setObjectName(QStringLiteral("shop_round_panel"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("选择巡查项"), this);
    layout->addWidget(title);
    panel_->setObjectName(QStringLiteral("shop_round_items"));
    panel_->setViewMode(QListView::IconMode);
    panel_->setWrapping(true);
    panel_->setResizeMode(QListView::Adjust);
    panel_->setSpacing(6);
    panel_->setSelectionMode(QAbstractItemView::NoSelection);
    // Toggles by the name stored in the role, not the shown text.
    connect(panel_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (item) toggleItem(item->data(k_name_role).toString());
    });
    layout->addWidget(panel_, 1);
    auto* buttons = new QHBoxLayout;
    auto* save = new QPushButton(QStringLiteral("保存"), this);
    save->setObjectName(QStringLiteral("shop_round_save"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("shop_round_cancel"));
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Cancel drops both a pending capture request and the chosen items.
    connect(cancel, &QPushButton::clicked, this, [this] {
        cancelSavingShopRound();
        hide();
    });
    connect(save, &QPushButton::clicked, this, [this] { savePatrol(); });
    hide();
    if (button_) {
        button_->setText(QStringLiteral("巡店"));
        // Hidden until the permission check allows it.
        button_->hide();
        connect(button_, &QPushButton::clicked, this, &QVShopRoundCapture::shopRound);
    }
}

void QVShopRoundCapture::initShopRound() {
    QPointer<QVShopRoundCapture> self(this);
    QVShopPatrol* patrol = &patrol_;
    qv::plat::run_in_background([self, patrol] {
        const bool allowed = patrol->checkForShopRound();
        // Not allowed, or items that fail to load, give an empty map.
        const QVPatrolItemMap items =
            allowed ? patrol->patroItems().value_or(QVPatrolItemMap{}) : QVPatrolItemMap{};
        qv::plat::post([self, allowed, items] {
            if (!self) return;
            // Applied on the UI thread only.
            self->isHiddenShopRoundBtn_ = !allowed;
            self->allPatrolItems_ = items;
            self->show_items();
            if (self->button_) self->button_->setVisible(allowed);
        });
    });
}

// The old capture is cleared before the flag is raised, so a picture stored right after the flag
// is never wiped by this reset.
void QVShopRoundCapture::shopRound() {
    {
        std::lock_guard hold(picture_lock_);
        patrolImageData_.clear();
        captured_ = false;
        capturedNode_ = {};
    }
    isClickingShopRound_ = true;
}

void QVShopRoundCapture::setShopRoundImageBy(const QImage& picture) {
    // Only the first picture after a request: the display thread calls this
    // for every picture while the flag is set, and may race a second one.
    bool expected = true;
    // Exactly one caller turns true into false; any other, or a picture with no request, returns
    // here.
    if (!isClickingShopRound_.compare_exchange_strong(expected, false)) return;
    // Read now, on the display thread of the picture's connection: the
    // player changes its node only after that thread has ended.
    const QVNodeRef node = node_ ? node_() : QVNodeRef{};
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    picture.save(&out, "JPEG", k_jpeg_quality);
    {
        std::lock_guard hold(picture_lock_);
        patrolImageData_ = jpeg;
        captured_ = true;
        capturedNode_ = node;
    }
    QPointer<QVShopRoundCapture> self(this);
    // Showing and the signal happen on the UI thread.
    qv::plat::post([self] {
        if (!self) return;
        self->show();
        self->raise();
        emit self->captured();
    });
}

QByteArray QVShopRoundCapture::pictureBytes() const {
    std::lock_guard hold(picture_lock_);
    return patrolImageData_;
}

void QVShopRoundCapture::show_items() {
    // Rebuilds every item in the map's key order; chosen items are blue, the rest grey.
    panel_->clear();
    for (auto it = allPatrolItems_.cbegin(); it != allPatrolItems_.cend(); ++it) {
        auto* item = new QListWidgetItem(it.key(), panel_);
        item->setData(k_name_role, it.key());
        item->setSizeHint(QSize(96, 36));
        item->setTextAlignment(Qt::AlignCenter);
        item->setForeground(Qt::white);
        item->setBackground(patrolItems_.contains(it.key()) ? QColor(43, 126, 212)
                                                            : QColor(150, 160, 170));
    }
}

void QVShopRoundCapture::toggleItem(const QString& name) {
    // Names not in the loaded map are ignored.
    if (!allPatrolItems_.contains(name)) return;
    // A second toggle removes the name; patrolItems_ keeps choice order, which becomes the order
    // of IDs in the save.
    if (patrolItems_.contains(name))
        patrolItems_.removeAll(name);
    else
        patrolItems_ << name;
    show_items();
}

void QVShopRoundCapture::clear_choice() {
    patrolItems_.clear();
    show_items();
}

void QVShopRoundCapture::cancelSavingShopRound() {
    // A picture arriving after this is no longer captured.
    isClickingShopRound_ = false;
    clear_choice();
}

void QVShopRoundCapture::savePatrol() {
    QWidget* view = parentWidget();
    // Nothing chosen: a message and no save.
    if (patrolItems_.isEmpty()) {
        qv::plat::ProgressHud::hide_all(view);
        say(QStringLiteral("请先选择巡查项"), view);
        return;
    }
    // A press while a save is pending does nothing.
    if (saving_) return;
    QStringList ids;
    // IDs follow the order chosen: chosen "B" then "A", with A→1 and B→2, gives "2,1".
    for (const QString& name : patrolItems_) ids << allPatrolItems_.value(name);
    QByteArray picture;
    QVNodeRef node;
    bool captured = false;
    {
        std::lock_guard hold(picture_lock_);
        picture = patrolImageData_;
        captured = captured_;
        node = capturedNode_;
    }
    // Before any capture: an empty picture under the node playing now.
    if (!captured && node_) node = node_();
    const QString deviceID = node ? node_text(&sdk_node_get_guid, node.node) : QString();
    const QString deviceName = node ? node_text(&sdk_node_get_name, node.node) : QString();
    const QString created =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    QVShopPatrol* patrol = &patrol_;
    QPointer<QVShopRoundCapture> self(this);
    // Set before the background job so a second press returns above.
    saving_ = true;
    // The request blocks until the platform answers: never on the UI thread.
    qv::plat::run_in_background([=] {
        const bool ok = patrol->savedPatrolRecord(deviceID, deviceName, ids.join(QLatin1Char(',')),
                                                  created, picture);
        qv::plat::post([=] {
            if (!self) return;
            // Either result clears the choice and hides the panel.
            self->saving_ = false;
            qv::plat::ProgressHud::hide_all(view);
            say(ok ? QStringLiteral("保存成功。") : QStringLiteral("保存失败，请重新尝试"), view);
            self->clear_choice();
            self->hide();
            emit self->saved(ok);
        });
    });
}
