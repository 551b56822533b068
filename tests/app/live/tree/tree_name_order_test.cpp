// The name order of tree rows and the sort that survives its non-strict
// equality.

#include "app/live/tree/tree_name_order.h"

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <random>
#include <vector>

namespace {

using qv::tree::compare_names;
using qv::tree::make_name_key;

int cmp(const char* a, const char* b) {
    return compare_names(make_name_key(QString::fromUtf8(a)), make_name_key(QString::fromUtf8(b)));
}

TEST(TreeNameOrder, CasesOfTheOrder) {
    const struct {
        const char* a;
        const char* b;
        int want;
    } cases[] = {
        {"abc", "Abd", -1},  // case folded
        {"Abd", "abc", 1},
        {"abc", "ABC", 0},
        {"Abd", "北京", -1},  // Latin before Chinese
        {"z", "一", -1},      // U+4E00 is no ideograph here: plain code units decide
        {"一", "丁", -1},     // U+4E00 against the first ideograph U+4E01
        {"北京", "abc", 1},
        {"ab", "abc", 0},  // a prefix counts as equal
        {"", "abc", 0},
        {"阿", "北", -1},  // GB 18030 order: B0A2 < B1B1 (pinyin a < bei)
        {"北", "阿", 1},
        {"中国", "中国人", -1},  // whole escaped names compare: the shorter
                                 // first
        {"A中", "a中", -1},      // both ideographs at 1: the escaped whole names decide, 'A' < 'a'
    };
    for (const auto& c : cases) {
        const int got = cmp(c.a, c.b);
        EXPECT_EQ((got > 0) - (got < 0), c.want) << c.a << " vs " << c.b << " got " << got;
    }
}

TEST(TreeNameOrder, SortIsStableAndOrdersLatinBeforeChinese) {
    std::vector<QString> names = {"北京", "Abd", "abc", "ab", "广州", "阿里"};
    std::vector<std::pair<qv::tree::NameKey, int>> keyed;
    for (int i = 0; i < static_cast<int>(names.size()); ++i)
        keyed.emplace_back(make_name_key(names[i]), i);
    qv::tree::stable_merge_sort(
        keyed, [](const auto& a, const auto& b) { return compare_names(a.first, b.first) < 0; });
    std::vector<QString> got;
    for (auto& k : keyed) got.push_back(k.first.name);
    // "ab" equals both "abc" and "Abd" (a prefix of each), so where it lands
    // among them is the merge's choice; abc comes before Abd, the Latin names
    // before the Chinese ones, and those by GB 18030: 阿 (B0A2) < 北 (B1B1) <
    // 广 (B9E3).
    const auto at = [&](const char* n) {
        return std::find(got.begin(), got.end(), QString::fromUtf8(n)) - got.begin();
    };
    EXPECT_LT(at("abc"), at("Abd"));
    EXPECT_LT(at("ab"), 3);
    EXPECT_EQ(std::vector<QString>(got.begin() + 3, got.end()),
              (std::vector<QString>{"阿里", "北京", "广州"}));
}

TEST(TreeNameOrder, MergeSortTakesAnyComparatorWithoutHarm) {
    // Names built to break transitivity (prefix equality) and random
    // UTF-16, including lone surrogates: the sort keeps every element.
    std::mt19937 rng(7);
    std::vector<QString> names;
    for (int i = 0; i < 400; ++i) {
        QString s;
        const int n = rng() % 5;
        for (int j = 0; j < n; ++j) {
            const char16_t pool[] = {
                u'a', u'B', u'b', u'\u4E00', u'\u4E2D', u'\u9FFF', char16_t(0xD800), u'0'};
            s.append(QChar(pool[rng() % std::size(pool)]));
        }
        names.push_back(s);
    }
    std::vector<std::pair<qv::tree::NameKey, int>> keyed;
    for (int i = 0; i < static_cast<int>(names.size()); ++i)
        keyed.emplace_back(make_name_key(names[i]), i);
    qv::tree::stable_merge_sort(
        keyed, [](const auto& a, const auto& b) { return compare_names(a.first, b.first) < 0; });
    std::vector<int> seen(names.size(), 0);
    for (auto& k : keyed) ++seen.at(static_cast<size_t>(k.second));
    for (int s : seen) EXPECT_EQ(s, 1);
    // Antisymmetry holds even where transitivity does not.
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        const auto a = make_name_key(names[i]);
        const auto b = make_name_key(names[i + 1]);
        EXPECT_EQ(compare_names(a, b) > 0, compare_names(b, a) < 0);
    }
}

}  // namespace
