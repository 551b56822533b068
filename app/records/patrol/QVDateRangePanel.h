#pragma once
// The date-range panel of the patrol and counting screens: a month calendar
// over the lower part of the screen; each tapped day asks, in a sheet,
// whether it is meant alone or a second tap closes a range. The decisions
// are QVDateRangeChoice's; the panel only shows them.

#include <QCalendarWidget>
#include <QWidget>

#include "app/records/patrol/QVDateRangeChoice.h"

class QVDateRangePanel : public QWidget {
    Q_OBJECT
public:
    // Opens over the lower part of parent, below top (the options' bottom).
    QVDateRangePanel(QWidget* parent, QVDateRangeChoice& choice, int top);

    // Taps a day as the calendar does (tests and the demo use it too).
    void tapDay(const QDate& day);

signals:
    void chosen(const QVDateRangeChoice::Range& range);
    void refused();
    // The panel closed (after chosen, refused or a cancel); it deletes itself.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void answer(int index);
    void close_panel();
    void place();

    QVDateRangeChoice& choice_;
    int top_;
    QCalendarWidget* calendar_;
};
