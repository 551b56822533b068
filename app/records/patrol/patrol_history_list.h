#pragma once
// The rows of the patrol history: pages of records, kept only when they name
// one of the account's current patrol items, each record listed once.

#include <QStringList>
#include <optional>

#include "app/records/patrol/QVShopPatrol.h"

class QVPatrolHistoryList {
public:
    // Whether a record names one of the items (case-sensitive substring of
    // its item names, position 4).
    static bool namesAnItem(const QVPatrolRecord& record, const QStringList& itemNames);
    // The time of a record (position 5) as "yyyy-MM-dd HH:mm:ss"; a shorter
    // text is shown whole.
    static QString timeText(const QVPatrolRecord& record);
    // Position i of a record, or "" when the record is shorter.
    static QString field(const QVPatrolRecord& record, int i);

    // The first load: the rows become the page's records that name an item.
    void firstPage(const std::optional<QVPatrolRecords>& page, const QStringList& itemNames);
    // A pull down fetched page 1: its new records go on top, in page order.
    void newerPage(const std::optional<QVPatrolRecords>& page, const QStringList& itemNames);
    // A pull up fetched page pageIndex() + 1: when it holds records the index
    // moves on and its new records are appended.
    void nextPage(const std::optional<QVPatrolRecords>& page, const QStringList& itemNames);

    const QVPatrolRecords& rows() const { return rows_; }
    quint64 pageIndex() const { return pageIndex_; }

private:
    QVPatrolRecords rows_;
    quint64 pageIndex_ = 1;
};
