#include "app/shell/notify/push_payload.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace qv::app {
namespace {

QVariantMap json(const char* text) {
    return QJsonDocument::fromJson(text).object().toVariantMap();
}

TEST(PushPayload, EveryKeyIsTypeChecked) {
    const struct {
        const char* payload;
        const char* text;
        bool snPresent;
        std::optional<QString> sn;
        int channel;
    } cases[] = {
        {R"({"aps":{"alert":{"loc-key":"移动侦测"}},"sn":"SN1","channel":2})", "移动侦测", true,
         "SN1", 2},
        {R"({"aps":{"alert":{"loc-key":"x"}},"channel":"3"})", "x", false, std::nullopt, 3},
        {R"({"aps":{"alert":"plain text"},"sn":"SN1"})", "", true, "SN1", 0},
        {R"({"aps":["alert"],"sn":7})", "", true, std::nullopt, 0},
        {R"({"aps":{"alert":{"loc-key":12}},"sn":"","channel":[1]})", "", true, std::nullopt, 0},
        {R"({"aps":{"alert":{}},"sn":null,"channel":"abc"})", "", true, std::nullopt, 0},
        {R"({})", "", false, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const QVPushPayload p = parsePushPayload(json(c.payload));
        EXPECT_EQ(p.alertText, c.text) << c.payload;
        EXPECT_EQ(p.snPresent, c.snPresent) << c.payload;
        EXPECT_EQ(p.sn, c.sn) << c.payload;
        EXPECT_EQ(p.channel, c.channel) << c.payload;
    }
}

TEST(PushPayload, DecisionByScreenSessionAndDevice) {
    using T = PushTopScreen;
    const QVPushPayload known =
        parsePushPayload(json(R"({"aps":{"alert":{"loc-key":"A"}},"sn":"K"})"));
    const QVPushPayload unknown = parsePushPayload(json(R"({"sn":"U"})"));
    const QVPushPayload noSn = parsePushPayload(json(R"({"aps":{"alert":{"loc-key":"B"}}})"));
    const QVPushPayload badSn = parsePushPayload(json(R"({"sn":{"x":1}})"));
    auto known_only = [](const QString& sn) { return sn == "K"; };
    const struct {
        const QVPushPayload* p;
        T top;
        bool signedIn;
        bool dismiss, badge, alert;
    } cases[] = {
        {&known, T::Player, true, false, false, false},
        {&known, T::Login, false, false, false, false},
        {&known, T::Other, false, true, false, false},
        {&known, T::TabBar, true, false, true, true},
        {&known, T::Other, true, false, true, false},
        {&unknown, T::TabBar, true, false, true, false},
        {&badSn, T::TabBar, true, false, true, false},
        {&noSn, T::TabBar, true, false, true, true},
    };
    for (const auto& c : cases) {
        const QVPushDecision d = decidePush(*c.p, c.top, c.signedIn, true, known_only);
        EXPECT_EQ(d.dismissTop, c.dismiss) << int(c.top) << " " << (c.p - &known);
        EXPECT_EQ(d.setBadge, c.badge) << int(c.top);
        EXPECT_EQ(d.showAlert, c.alert) << int(c.top);
    }
    EXPECT_EQ(decidePush(known, T::TabBar, true, true, known_only).alertText, "A");
}

}  // namespace
}  // namespace qv::app
