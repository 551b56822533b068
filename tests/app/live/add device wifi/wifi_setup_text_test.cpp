/*
 * Checks that the Wi-Fi set-up text quotes the network name and password with a line feed after
 * each, and that the form accepts only a present network and an 8 to 24 character password.
 */
#include "app/live/add device wifi/wifi_setup_text.h"

#include <gtest/gtest.h>

namespace {

using namespace qv::wifi;

TEST(WifiSetupText, FormIsQuotedAndLineFed) {
    const QByteArray t = setup_text("abc", "12345678");
    EXPECT_EQ(t, QByteArray("\"S:abc\nP:12345678\n\""));
    EXPECT_EQ(t.size(), 19);
    // The size counts UTF-8 bytes: 8 framing bytes, 3 for 家 and 1 for x make 12.
    EXPECT_EQ(setup_text("家", "x").size(), 3 + 3 + 3 + 1 + 2);  // UTF-8 bytes
}

TEST(WifiSetupText, ChecksNetworkAndPasswordLength) {
    const struct {
        const char* ssid;
        int password;
        const char* error;
    } cases[] = {
        {"", 8, "请确认手机接入了wifi网络"},
        {"", 3, "请确认手机接入了wifi网络"},  // the network is checked first
        {"home", 7, "wifi密码长度应为8--24位"},
        {"home", 25, "wifi密码长度应为8--24位"},
        {"home", 8, nullptr},
        {"home", 24, nullptr},
    };
    for (const auto& c : cases) {
        // QString(n, 'p') gives a password of exactly n characters.
        const auto e = wifi_form_error(QString::fromUtf8(c.ssid), QString(c.password, 'p'));
        if (c.error == nullptr) {
            // Streaming the length names the failing case.
            EXPECT_FALSE(e) << c.password;
        } else {
            ASSERT_TRUE(e);
            EXPECT_EQ(*e, QString::fromUtf8(c.error));
        }
    }
}

}  // namespace
