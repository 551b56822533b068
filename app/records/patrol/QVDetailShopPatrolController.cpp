/*
 * Lists a shop's patrol records between two times. Pages are fetched from QVShopPatrol off the UI
 * thread and handed to history_, which holds the rows that show_rows redraws. A button or the
 * constructor calls load, and fetch_ hands out a ticket. work then runs the blocking query and
 * reads the item names. done applies the result only while the screen exists and fetch_ accepts
 * the ticket. Tapping a row opens an overlay with its picture, which the screen removes when it
 * disappears.
 */
#include "app/records/patrol/QVDetailShopPatrolController.h"

#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/platform/background.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/overlay.h"
#include "app/platform/progress_hud.h"
#include "app/platform/remote_image.h"
#include "app/platform/toast.h"
#include "app/platform/ui_thread.h"

namespace {
// The default range runs from midnight seven days before today to the end of today, eight calendar
// days in all.
constexpr int k_default_days_back = 7;
// Positions passed to QVPatrolHistoryList::field for a record's picture address, text and items.
constexpr int k_picture_position = 3;
constexpr int k_text_position = 2;
constexpr int k_items_position = 4;

QString day_text(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// The item names are the map's keys; a failed item query gives an empty list.
QStringList names_of(const std::optional<QVPatrolItemMap>& items) {
    return items ? items->keys() : QStringList();
}

// The preview's frame around its 300 x 200 picture, and how long it takes
// to grow into sight.
constexpr QSize k_frame_size(316, 216);
constexpr int k_preview_grow_ms = 500;

// The enlarged picture of a record, loaded from its address without a
// placeholder: a framed view on a grey veil that closes at a touch.
class PatrolPicturePreview : public qv::plat::Overlay {
public:
    PatrolPicturePreview(QWidget* host, const QString& address) : Overlay(host, false) {
        setObjectName(QStringLiteral("patrol_preview"));
        // The overlay takes mouse presses so that a touch reaches mousePressEvent and closes it.
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        auto* layout = new QVBoxLayout(this);
        auto* frame = new QFrame(this);
        frame->setObjectName(QStringLiteral("patrol_preview_frame"));
        frame->setFixedSize(k_frame_size);
        frame->setStyleSheet(QStringLiteral(
            "#patrol_preview_frame { background: white; border: 3px solid rgba(230,230,230,180);"
            " border-radius: 8px; }"));
        auto* picture = new QLabel(frame);
        picture->setObjectName(QStringLiteral("patrol_preview_picture"));
        // Placed 8 px into the 316 x 216 frame, which leaves an 8 px margin on every side of the
        // 300 x 200 picture.
        picture->setGeometry(8, 8, 300, 200);
        picture->setAlignment(Qt::AlignCenter);
        // An empty address shows text instead of starting a load.
        if (address.isEmpty())
            picture->setText(QStringLiteral("无图片"));
        else
            qv::plat::show_remote_image(picture, address, QImage());
        layout->addWidget(frame, 0, Qt::AlignCenter);
        // The framed view grows into sight from a tenth of its size.
        auto* grow = new QVariantAnimation(frame);
        grow->setDuration(k_preview_grow_ms);
        grow->setStartValue(0.1);
        grow->setEndValue(1.0);
        connect(grow, &QVariantAnimation::valueChanged, frame, [frame](const QVariant& v) {
            const double scale = v.toDouble();
            // The fixed size is scaled at each step, from about 32 x 22 at 0.1 up to 316 x 216,
            // while the layout keeps the frame centred.
            frame->setFixedSize(qRound(k_frame_size.width() * scale),
                                qRound(k_frame_size.height() * scale));
        });
        // The animation deletes itself when it stops; as a child of frame, it also goes if the
        // preview is deleted first.
        grow->start(QAbstractAnimation::DeleteWhenStopped);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The veil fills the whole overlay rectangle behind the frame.
        p.fillRect(rect(), QColor(77, 77, 77, 178));  // grey 0.3 at 70 %
    }
    // A press on the veil, or on the frame or picture that pass it up, closes the preview.
    void mousePressEvent(QMouseEvent*) override { deleteLater(); }
};
}  // namespace

// Uses the shared patrol object, the default range and an empty sn.
QVDetailShopPatrolController::QVDetailShopPatrolController(QWidget* parent)
    : QVDetailShopPatrolController(QVShopPatrol::sharedShopPatrol(),
                                   day_text(QDate::currentDate().addDays(-k_default_days_back)) +
                                       QStringLiteral("T00:00:00"),
                                   day_text(QDate::currentDate()) + QStringLiteral("T23:59:59"),
                                   QString(), parent) {}

QVDetailShopPatrolController::QVDetailShopPatrolController(QVShopPatrol& patrol,
                                                           const QString& startTime,
                                                           const QString& endTime,
                                                           const QString& sn, QWidget* parent)
    : Screen(parent),
      patrol_(patrol),
      startTime_(startTime),
      endTime_(endTime),
      sn_(sn),
      list_(new QListWidget(this)),
      placeholder_(qv::plat::remote_image_placeholder()) {
    setObjectName(QStringLiteral("QVDetailShopPatrolController"));
    setTitle(QStringLiteral("详细记录"));
    auto* layout = new QVBoxLayout(this);
    auto* newer = new QPushButton(QStringLiteral("下拉刷新"), this);
    newer->setObjectName(QStringLiteral("patrol_history_refresh"));
    auto* more = new QPushButton(QStringLiteral("加载更多"), this);
    more->setObjectName(QStringLiteral("patrol_history_more"));
    list_->setObjectName(QStringLiteral("patrol_history_list"));
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(newer);
    layout->addWidget(list_, 1);
    layout->addWidget(more);
    connect(newer, &QPushButton::clicked, this, &QVDetailShopPatrolController::pullDown);
    connect(more, &QPushButton::clicked, this, &QVDetailShopPatrolController::pullUp);
    fetch_.disable_while_running({newer, more});
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { preview(list_->row(item)); });
    // The list exists before the first load fills it.
    load(Load::First);
}

void QVDetailShopPatrolController::pullDown() {
    load(Load::Newer);
}
void QVDetailShopPatrolController::pullUp() {
    load(Load::Next);
}

void QVDetailShopPatrolController::load(Load kind) {
    // A load asked for while one runs is dropped, not queued, so repeated taps cost a single
    // fetch.
    if (fetch_.running()) return;
    const qv::plat::LatestRequest::Ticket ticket = fetch_.start();
    QVShopPatrol* patrol = &patrol_;
    // Copies of the strings and a plain pointer to patrol go to the worker, so work reads no
    // member of this.
    const QString start = startTime_, end = endTime_, sn = sn_;
    // Next asks for the page after history_'s current index (index 2 gives page 3), Newer asks for
    // page 1 again, and First reloads the current index.
    const quint64 page = kind == Load::Next    ? history_.pageIndex() + 1
                         : kind == Load::Newer ? 1
                                               : history_.pageIndex();
    // Shared so that work fills it on the background thread and done reads it on the UI thread,
    // each lambda holding its own copy.
    auto fetched = std::make_shared<std::pair<std::optional<QVPatrolRecords>, QStringList>>();
    QPointer<QVDetailShopPatrolController> self(this);
    auto work = [=] {
        fetched->first = patrol->getDetailPatrolInfo(start, end, sn, page);
        fetched->second = names_of(patrol->patroItems());
    };
    auto done = [=] {
        // Does nothing when the screen was destroyed meanwhile or fetch_ no longer accepts this
        // ticket.
        if (!self || !self->fetch_.finish(ticket)) return;
        // A failed page changes no rows (the lists below keep them); say so.
        if (!fetched->first) qv::plat::show_toast(QStringLiteral("获取巡店记录失败"), self);
        switch (kind) {
            case Load::First:
                self->history_.firstPage(fetched->first, fetched->second);
                break;
            case Load::Newer:
                self->history_.newerPage(fetched->first, fetched->second);
                break;
            case Load::Next:
                self->history_.nextPage(fetched->first, fetched->second);
                break;
        }
        self->show_rows();
        emit self->loaded();
    };
    // The first load shows a progress HUD that runs work and then done. Later loads run in the
    // background and post done back to the UI thread.
    if (kind == Load::First) {
        qv::plat::ProgressHud::run(
            this, QStringLiteral("正在加载，请稍候..."), [work](const auto&) { work(); }, done);
    } else {
        qv::plat::run_in_background([work, done] {
            work();
            qv::plat::post(done);
        });
    }
}

void QVDetailShopPatrolController::show_rows() {
    // Every load rebuilds all rows from history_, so list row i always matches
    // history_.rows().at(i), which preview relies on.
    list_->clear();
    const QVPatrolRecords& rows = history_.rows();
    for (int i = 0; i < rows.size(); ++i) {
        const QVPatrolRecord& r = rows.at(i);
        auto* cell = new QWidget;
        cell->setObjectName(QStringLiteral("patrol_history_row_%1").arg(i));
        auto* grid = new QGridLayout(cell);
        auto* picture = new QLabel(cell);
        picture->setObjectName(QStringLiteral("patrol_row_picture"));
        picture->setFixedSize(64, 48);
        picture->setAlignment(Qt::AlignCenter);
        // Each picture shows the shared placeholder until its address loads.
        qv::plat::show_remote_image(picture, QVPatrolHistoryList::field(r, k_picture_position),
                                    placeholder_);
        auto label = [&](const char* name, const QString& text, int row) {
            auto* l = new QLabel(text, cell);
            l->setObjectName(QString::fromLatin1(name));
            l->setTextFormat(Qt::PlainText);  // outside text is never markup
            grid->addWidget(l, row, 1);
        };
        grid->addWidget(picture, 0, 0, 3, 1);
        label("patrol_row_time", QVPatrolHistoryList::timeText(r), 0);
        label("patrol_row_text", QVPatrolHistoryList::field(r, k_text_position), 1);
        label("patrol_row_items", QVPatrolHistoryList::field(r, k_items_position), 2);
        auto* item = new QListWidgetItem(list_);
        // Each row gets a height of 72; width 0 leaves the width to the list.
        item->setSizeHint(QSize(0, 72));
        list_->setItemWidget(item, cell);
    }
}

void QVDetailShopPatrolController::preview(int row) {
    // Ignores a row outside the current rows.
    if (row < 0 || row >= history_.rows().size()) return;
    // The overlay goes on cover_host rather than on this screen, so it spans the window.
    auto* p = new PatrolPicturePreview(
        qv::plat::cover_host(this),
        QVPatrolHistoryList::field(history_.rows().at(row), k_picture_position));
    p->show();
    p->raise();
    // Kept so that viewDidDisappear can remove the preview.
    preview_ = p;
}

// The enlarged picture lies over the whole window: it goes with the screen.
void QVDetailShopPatrolController::viewDidDisappear() {
    if (preview_) {
        // Hidden at once so nothing shows after the screen leaves; the deletion itself waits for
        // the event loop.
        preview_->hide();
        preview_->deleteLater();
    }
}
