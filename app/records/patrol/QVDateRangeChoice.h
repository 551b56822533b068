#pragma once
// What the date-range panel of the patrol and counting screens decides: a
// tap on a day asks whether that day alone is meant or a second tap closes a
// range; the answer gives the screen its new start and end and the date
// option's subtitle. The two screens differ only by the month limit.

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

class QVDateRangeChoice {
public:
    // The sheet's buttons by index.
    enum Button { Cancel = 0, Confirm = 1, ChooseRange = 2 };

    struct Range {
        QString startTime;  // "yyyy-MM-ddT00:00:00"
        QString endTime;    // "yyyy-MM-ddT23:59:59"
        QString subtitle;   // the day, or "%@至%@"
    };

    enum class Outcome {
        RangeMode,  // "选择时间段": the next tap closes the range; the panel stays
        Chosen,     // "确定": range() is the new choice; the panel closes
        Refused,    // "确定" on a range over the month limit; the panel closes
        Cancelled,  // "取消": the panel closes, nothing changes
    };

    // monthLimit: ranges whose days lie more than 30 days apart are refused.
    explicit QVDateRangeChoice(bool monthLimit) : monthLimit_(monthLimit) {}

    // The panel opens (or closes): no day was tapped before.
    void open();
    // A day was tapped; returns the sheet's button texts by index.
    QStringList tap(const QDate& day);
    // The sheet's answer.
    Outcome answer(int index);

    bool showSegment() const { return showSegment_; }
    const Range& range() const { return range_; }
    static QString refusedMessage() { return QStringLiteral("请设置时间范围在一个月以内"); }

    // The day bounds of one day.
    static Range dayRange(const QDate& first, const QDate& last);

private:
    bool monthLimit_;
    bool showSegment_ = true;
    std::optional<QDate> lastTapped_;  // what the calendar remembers
    QDate choiceDate_;
    std::optional<QDate> preChoiceDate_;
    Range range_;
};
