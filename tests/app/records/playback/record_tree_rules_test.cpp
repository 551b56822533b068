// The name order of tree rows.

#include "app/records/playback/record_tree_rules.h"

#include <gtest/gtest.h>

namespace qv::app {
namespace {

TEST(TreeNameOrder, LatinCaseInsensitiveBeforeChineseAndPrefixesEqual) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"abc", "Abd", -1}, {"Abd", "abc", 1}, {"abc", "ABC", 0}, {"ab", "abc", 0},
        {"z", "北京", -1},  {"北京", "z", 1},  {"", "x", 0},      {"北京", "上海", -1},
    };
    for (const Case& c : cases) {
        const int d = compare_tree_names(tree_name_key(QString::fromUtf8(c.a)),
                                         tree_name_key(QString::fromUtf8(c.b)));
        EXPECT_EQ((d > 0) - (d < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(TreeNameOrder, StableSortKeepsEqualNamesInTheirOrder) {
    std::vector<QString> rows = {"上海", "b2", "ab", "Ab1", "a"};
    sort_rows_by_name<QString>(rows, [](const QString& s) { return s; });
    // "ab", "Ab1" and "a" are equal over their common length; "b2" follows.
    EXPECT_EQ(rows, (std::vector<QString>{"ab", "Ab1", "a", "b2", "上海"}));
}

}  // namespace
}  // namespace qv::app
