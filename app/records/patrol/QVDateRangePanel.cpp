/*
 * Shows a calendar over the parent below top and passes each clicked day to the shared
 * QVDateRangeChoice. The choice's answer to the sheet decides whether the panel stays or closes.
 * The choice is reset when the panel opens and again when it closes, so a new panel never inherits
 * an earlier first tap.
 */
#include "app/records/patrol/QVDateRangePanel.h"

#include <QEvent>
#include <QVBoxLayout>

#include "app/platform/dialogs.h"

QVDateRangePanel::QVDateRangePanel(QWidget* parent, QVDateRangeChoice& choice, int top)
    : QWidget(parent), choice_(choice), top_(top), calendar_(new QCalendarWidget(this)) {
    setObjectName(QStringLiteral("date_panel"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    calendar_->setObjectName(QStringLiteral("date_calendar"));
    calendar_->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    calendar_->setFirstDayOfWeek(Qt::Monday);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->setGridVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(calendar_);
    connect(calendar_, &QCalendarWidget::clicked, this, &QVDateRangePanel::tapDay);
    choice_.open();
    place();
    // Watching the parent's resizes keeps the panel at the parent's full width and at the height
    // below top.
    parent->installEventFilter(this);
    show();
    raise();
}

void QVDateRangePanel::place() {
    QWidget* host = parentWidget();
    // The height is clamped at zero, so a parent shorter than top gives an empty panel rather than
    // a negative size.
    setGeometry(0, top_, host->width(), std::max(0, host->height() - top_));
}

// The panel follows the screen's size.
bool QVDateRangePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void QVDateRangePanel::tapDay(const QDate& day) {
    // The day is selected first so the calendar shows it while the sheet is up.
    calendar_->setSelectedDate(day);
    const QStringList texts = choice_.tap(day);
    std::vector<qv::plat::SheetButton> buttons;
    for (int i = 0; i < texts.size(); ++i)
        buttons.push_back({texts.at(i), i == QVDateRangeChoice::Cancel
                                            ? qv::plat::SheetRole::Cancel
                                            : qv::plat::SheetRole::Normal});
    // The sheet's index goes straight to answer, so its order must match QVDateRangeChoice's
    // Button values.
    qv::plat::show_action_sheet(this, QString(), buttons, 0, [this](int index) { answer(index); });
}

void QVDateRangePanel::answer(int index) {
    switch (choice_.answer(index)) {
        case QVDateRangeChoice::Outcome::RangeMode:
            return;  // the panel stays for the range's second day
        case QVDateRangeChoice::Outcome::Chosen:
            emit chosen(choice_.range());
            break;
        case QVDateRangeChoice::Outcome::Refused:
            emit refused();
            break;
        case QVDateRangeChoice::Outcome::Cancelled:
            break;
    }
    close_panel();
}

void QVDateRangePanel::close_panel() {
    choice_.open();
    hide();
    emit closed();
    // Hiding and closed happen at once, while the object itself goes later in the event loop, so
    // answer can still return through this.
    deleteLater();
}
