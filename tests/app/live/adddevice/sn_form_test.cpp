/*
 * Checks that trimmed_form strips each field's ends and that sn_form_error then reports one
 * message, for the first failing field in the order serial number, key, name, or nothing when all
 * three pass.
 */
#include "app/live/adddevice/sn_form.h"

#include <gtest/gtest.h>

namespace {

using namespace qv::adddevice;

TEST(SnForm, MessagesInOrderSerialKeyName) {
    const char* sn_error = "SN输入错误,长度为13的字母和数字组合";
    const struct {
        const char* sn;
        const char* key;
        const char* name;
        const char* error;
    } cases[] = {
        {"  ABCDEFGHIJKLM\t", "k", "n", nullptr},    // trimmed to 13
        {"ABCDEFGHIJKL", "k", "n", sn_error},        // 12
        {"ABCDEFGHIJKLMN", "k", "n", sn_error},      // 14
        {"ABC-EF.HIJ,LM", "k", "n", nullptr},        // only the length is checked
        {"ABCDEFGHIJKLM", "", "", "请输入设备Key"},  // the key message alone
        {"ABCDEFGHIJKLM", " \t", "n", "请输入设备Key"},
        {"ABCDEFGHIJKLM", "k", "  ", "请输入设备名称"},
        {"", "", "", sn_error},
    };
    for (const auto& c : cases) {
        // The error check sees the trimmed values, so "  ABCDEFGHIJKLM\t" counts as 13 characters
        // and passes, while a key of spaces and a tab counts as empty.
        const auto e = sn_form_error(trimmed_form(c.sn, c.key, c.name));
        if (c.error == nullptr) {
            EXPECT_FALSE(e) << c.sn;
        } else {
            ASSERT_TRUE(e) << c.sn;
            EXPECT_EQ(*e, QString::fromUtf8(c.error)) << c.sn;
        }
    }
    // Only the ends are stripped: the inner space of " a b " stays, giving "a b".
    EXPECT_EQ(trimmed_form(" a b ", "\tk", "n ").sn, "a b");
}

}  // namespace
