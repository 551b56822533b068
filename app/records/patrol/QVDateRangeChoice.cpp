#include "app/records/patrol/QVDateRangeChoice.h"

namespace {
// The longest range the counting screen takes, in calendar days between
// its first and last day (so 31 days including both ends).
constexpr qint64 k_month_limit_days = 30;

QString dayText(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}
}  // namespace

void QVDateRangeChoice::open() {
    lastTapped_.reset();
    preChoiceDate_.reset();
}

QStringList QVDateRangeChoice::tap(const QDate& day) {
    preChoiceDate_ = lastTapped_;
    lastTapped_ = day;
    choiceDate_ = day;
    QStringList buttons{QStringLiteral("取消"), QStringLiteral("确定")};
    if (showSegment_) buttons << QStringLiteral("选择时间段");
    return buttons;
}

QVDateRangeChoice::Outcome QVDateRangeChoice::answer(int index) {
    if (index == ChooseRange && showSegment_) {
        showSegment_ = false;
        return Outcome::RangeMode;
    }
    showSegment_ = true;
    if (index != Confirm) {
        open();
        return Outcome::Cancelled;
    }
    const std::optional<QDate> pre = preChoiceDate_;
    open();
    if (!pre) {
        range_ = dayRange(choiceDate_, choiceDate_);
        range_.subtitle = dayText(choiceDate_);
        return Outcome::Chosen;
    }
    // Calendar days, not seconds: a range across a clock change is as long
    // as any other.
    if (monthLimit_ && std::abs(pre->daysTo(choiceDate_)) > k_month_limit_days)
        return Outcome::Refused;
    const bool preFirst = dayText(*pre) < dayText(choiceDate_);
    const QDate first = preFirst ? *pre : choiceDate_;
    const QDate last = preFirst ? choiceDate_ : *pre;
    range_ = dayRange(first, last);
    range_.subtitle = QStringLiteral("%1至%2").arg(dayText(first), dayText(last));
    return Outcome::Chosen;
}

QVDateRangeChoice::Range QVDateRangeChoice::dayRange(const QDate& first, const QDate& last) {
    return {dayText(first) + QStringLiteral("T00:00:00"),
            dayText(last) + QStringLiteral("T23:59:59"), dayText(first)};
}
