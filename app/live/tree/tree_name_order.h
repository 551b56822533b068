#pragma once
// The name order of device-tree rows: Latin text (case folded) before
// Chinese names, Chinese names by their GB 18030 codes (pinyin order for the
// common characters).
//
// The order is not a strict weak order: a name that is a prefix of another
// compares equal to it ("ab" == "abc") while "abc" and "abd" differ, so
// equality is not transitive. std::sort with such a comparator is undefined
// behaviour (it may read past the range); rows are sorted with
// stable_merge_sort below, which only ever asks "does the right one go
// first?" and stays well defined for any answer.

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace qv::tree {

// A name with its GB 18030 percent-escaped form computed once.
struct NameKey {
    QString name;
    QByteArray escaped;
};

NameKey make_name_key(const QString& name);

// The GB 18030 bytes of name, percent-escaped (URL characters kept).
QByteArray gb18030_percent_escaped(const QString& name);

// True for the code units U+4E01..U+9FFF (U+4E00 itself does not count).
bool is_ideograph(char16_t c);

// <0, 0 or >0 as a sorts before, equal to or after b.
int compare_names(const NameKey& a, const NameKey& b);

// Stable top-down merge sort: equal elements keep their order, and an
// inconsistent comparator can only give a strange order, never a crash.
template <class T, class Less>
void stable_merge_sort(std::vector<T>& items, Less less) {
    if (items.size() < 2) return;
    std::vector<T> scratch(items.size());
    std::function<void(size_t, size_t)> sort = [&](size_t lo, size_t hi) {
        if (hi - lo < 2) return;
        const size_t mid = lo + (hi - lo) / 2;
        sort(lo, mid);
        sort(mid, hi);
        size_t i = lo;
        size_t j = mid;
        size_t k = lo;
        while (i < mid && j < hi) scratch[k++] = less(items[j], items[i]) ? items[j++] : items[i++];
        while (i < mid) scratch[k++] = items[i++];
        while (j < hi) scratch[k++] = items[j++];
        for (size_t n = lo; n < hi; ++n) items[n] = scratch[n];
    };
    sort(0, items.size());
}

}  // namespace qv::tree
