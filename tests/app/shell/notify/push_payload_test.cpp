/*
 * Tests the two steps a push notification goes through. parsePushPayload reads a variant map into
 * a QVPushPayload that holds the alert text, whether an sn key is present, the sn and the channel,
 * and it keeps each value only when its JSON type fits. decidePush then takes that payload, the
 * screen on top, the sign-in state, two flags and a device lookup, and returns which of dismiss,
 * badge, replace and show to do. The json() helper lets each case be written as literal push text.
 */
#include "app/shell/notify/push_payload.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace qv::app {
namespace {

// Text that does not parse gives a null document whose object() is empty, so bad input reaches the
// parser as an empty map and not as an error.
QVariantMap json(const char* text) {
    return QJsonDocument::fromJson(text).object().toVariantMap();
}

// A key of the wrong type reads as absent and does not fail. A channel of "3" still gives 3, but
// "abc" or [1] gives 0. A plain-string alert, or a non-string loc-key, gives empty text.
TEST(PushPayload, EveryKeyIsTypeChecked) {
    const struct {
        const char* payload;
        const char* text;
        // snPresent only records that the key exists, whatever its type. For the 7, "" and null
        // cases it is true while sn stays empty, because sn keeps only a non-empty string.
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

// The table shows that the alert is shown only on the tab bar while signed in, and only when the
// sn is missing or the lookup accepts it. An unknown or non-string sn still sets the badge. Signed
// out on Other dismisses the top screen, while the player and login screens get nothing.
TEST(PushPayload, DecisionByScreenSessionAndDevice) {
    using T = PushTopScreen;
    const QVPushPayload known =
        parsePushPayload(json(R"({"aps":{"alert":{"loc-key":"A"}},"sn":"K"})"));
    const QVPushPayload unknown =
        parsePushPayload(json(R"({"aps":{"alert":{"loc-key":"C"}},"sn":"U"})"));
    const QVPushPayload noSn = parsePushPayload(json(R"({"aps":{"alert":{"loc-key":"B"}}})"));
    const QVPushPayload badSn =
        parsePushPayload(json(R"({"aps":{"alert":{"loc-key":"D"}},"sn":{"x":1}})"));
    // Only "K" passes, so the payload whose sn is "U" counts as an unknown device.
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
        // The last two flags stay true, so only the payload, the screen and the session vary
        // across the table.
        const QVPushDecision d = decidePush(*c.p, c.top, c.signedIn, true, true, known_only);
        EXPECT_EQ(d.dismissTop, c.dismiss) << int(c.top) << " " << (c.p - &known);
        EXPECT_EQ(d.setBadge, c.badge) << int(c.top);
        EXPECT_EQ(d.showAlert, c.alert) << int(c.top);
    }
    // The loc-key text reaches the decision unchanged, so the alert shows exactly what the push
    // carried.
    EXPECT_EQ(decidePush(known, T::TabBar, true, true, true, known_only).alertText, "A");
}

// A payload with no alarm text to show is no alarm, and with alarm messages
// switched off no payload is: neither does anything on any screen, signed
// in or out (no alert, no mark, no form closed).
TEST(PushPayload, NoTextOrReceivingSwitchedOffDecidesNothing) {
    const struct {
        const char* payload;
        bool receiving;
    } cases[] = {
        {R"({})", true},
        {R"({"x":1})", true},
        {R"({"sn":"K","channel":1})", true},
        {R"({"aps":{"alert":"plain text"},"sn":"K"})", true},
        {R"({"aps":{"alert":{"loc-key":12}},"sn":"K"})", true},
        {R"({"aps":{"alert":{"loc-key":["A"]}},"sn":"K"})", true},
        {R"({"aps":{"alert":{"loc-key":""}},"sn":"K"})", true},
        {R"({"aps":{"alert":{"loc-key":" \n\t"}},"sn":"K"})", true},
        {R"({"aps":{"alert":{"loc-key":"A"}},"sn":"K"})", false},
        {R"({"aps":{"alert":{"loc-key":"A"}}})", false},
    };
    // asked counts calls to the lookup. The zero expected after the loops means that missing text
    // and receiving switched off are both decided before the device lookup is ever consulted. The
    // comma operator bumps the count and still returns true.
    int asked = 0;
    auto known = [&](const QString&) { return ++asked, true; };
    for (const auto& c : cases) {
        const QVPushPayload p = parsePushPayload(json(c.payload));
        // Every screen is tried both signed in and signed out, so no combination can turn an empty
        // or switched-off push into an action.
        for (PushTopScreen top : {PushTopScreen::Player, PushTopScreen::Login,
                                  PushTopScreen::TabBar, PushTopScreen::Other}) {
            for (bool signedIn : {true, false}) {
                const QVPushDecision d = decidePush(p, top, signedIn, c.receiving, true, known);
                EXPECT_FALSE(d.dismissTop || d.setBadge || d.replaceAlert || d.showAlert)
                    << c.payload << " on " << int(top) << (signedIn ? " signed in" : "");
            }
        }
    }
    EXPECT_EQ(asked, 0);
    // The same text with receiving on is an alarm.
    const QVPushPayload alarm =
        parsePushPayload(json(R"({"aps":{"alert":{"loc-key":"A"}},"sn":"K"})"));
    // This is the counterpart to the loops: with receiving on, the same "A" text gives an alert on
    // the tab bar and a dismissal on Other when signed out.
    EXPECT_TRUE(decidePush(alarm, PushTopScreen::TabBar, true, true, true, known).showAlert);
    EXPECT_TRUE(decidePush(alarm, PushTopScreen::Other, false, true, true, known).dismissTop);
}

}  // namespace
}  // namespace qv::app
