/*
 * Keeps the patrol history rows as pages arrive. firstPage replaces the rows, newerPage puts the
 * unseen records of a refreshed first page on top, and nextPage appends the unseen records of a
 * later page and advances pageIndex_. Every page is filtered by namesAnItem, which looks for any
 * non-empty current item name inside the record's item field. Duplicates are found by comparing
 * whole records against rows_.
 */
#include "app/records/patrol/patrol_history_list.h"

namespace {
constexpr int k_items_position = 4;
constexpr int k_time_position = 5;
constexpr qsizetype k_time_separator = 10;  // the "T" of "yyyy-MM-ddTHH:mm:ss"
constexpr qsizetype k_time_length = 19;
}  // namespace

QString QVPatrolHistoryList::field(const QVPatrolRecord& record, int i) {
    return i >= 0 && i < record.size() ? record.at(i) : QString();
}

bool QVPatrolHistoryList::namesAnItem(const QVPatrolRecord& record, const QStringList& itemNames) {
    const QString names = field(record, k_items_position);
    for (const auto& item : itemNames)
        if (!item.isEmpty() && names.contains(item, Qt::CaseSensitive)) return true;
    return false;
}

QString QVPatrolHistoryList::timeText(const QVPatrolRecord& record) {
    QString t = field(record, k_time_position);
    // Texts of 10 units or fewer are returned unchanged. Longer ones get the character at index 10
    // replaced by a space and are cut to 19 units, dropping anything after the seconds.
    if (t.size() <= k_time_separator) return t;
    t[k_time_separator] = u' ';
    return t.left(k_time_length);
}

void QVPatrolHistoryList::firstPage(const std::optional<QVPatrolRecords>& page,
                                    const QStringList& itemNames) {
    rows_.clear();
    if (!page) return;
    for (const auto& r : *page)
        if (namesAnItem(r, itemNames)) rows_ << r;
}

void QVPatrolHistoryList::newerPage(const std::optional<QVPatrolRecords>& page,
                                    const QStringList& itemNames) {
    if (!page) return;
    // Walking the page backwards and prepending each kept record leaves the unseen ones on top in
    // the page's own order.
    for (auto it = page->crbegin(); it != page->crend(); ++it)
        if (!rows_.contains(*it) && namesAnItem(*it, itemNames)) rows_.prepend(*it);
}

void QVPatrolHistoryList::nextPage(const std::optional<QVPatrolRecords>& page,
                                   const QStringList& itemNames) {
    // An empty or failed page leaves pageIndex_ where it is.
    if (!page || page->isEmpty()) return;
    ++pageIndex_;
    for (const auto& r : *page)
        if (!rows_.contains(r) && namesAnItem(r, itemNames)) rows_ << r;
}
