// Adding a camera by its serial number in the whole application, on the real
// clock, against the stage's platform answering every request late (its
// --platform-delay) and having forgotten the session, as after a restart:
// the user clicks and types through the window, the application signs in
// again without counting that against the add's time, and the camera ends
// up bound and named on the platform, with the form saying so.

#include <gtest/gtest.h>

#include "tests/app/support/app_window.h"

namespace qv::app {
namespace {

// The stage's camera the account may bind, and a name of the user's own
// (the platform's own for it is "Porch").
constexpr char k_sn[] = "QVDEMO0000005";
constexpr char k_key[] = "QVKEY00005";
constexpr char k_name[] = "Garage";
// The add on a forgotten session is about fifteen requests (the bind, the
// question whether the session lives, the new sign-in, the bind again, the
// name, the groups again), each answered 1.5 s late at most here; the wait
// ends as soon as the form shows an outcome, so its margin costs nothing.
constexpr int k_add_ms = 180000;

class AddBySnOnASlowPlatform : public qv::test::AppWindow,
                               public ::testing::WithParamInterface<int> {
protected:
    QStringList stageOptions() const override {
        return {"--platform-delay", QString::number(GetParam())};
    }
    // The add-by-serial-number form's own widget of that name (the tree's
    // toolbar below it has an add button of the same name).
    template <class T = QWidget>
    T* inForm(const char* name) const {
        QWidget* form = shown<QWidget>("QVAddDevbySN");
        return form != nullptr ? form->findChild<T*>(name) : nullptr;
    }
    // Clicks into the field and types, as a user does.
    bool typeInto(const char* field, const char* text) {
        auto* e = inForm<QLineEdit>(field);
        if (!click_in_window(e)) return false;
        QTest::keyClicks(e, text);
        return e->text() == text;
    }
};

TEST_P(AddBySnOnASlowPlatform, OnAForgottenSessionTheCameraIsBoundAndNamed) {
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(click_in_window(shown<QAbstractButton>("btnAddDev")));  // the tree's 添加设备
    ASSERT_TRUE(wait_until([&] { return shown<QWidget>("btnSn") != nullptr; }));
    ASSERT_TRUE(click_in_window(shown<QAbstractButton>("btnSn")));
    ASSERT_TRUE(wait_until([&] { return inForm("textSN") != nullptr; }));
    // The platform restarts: the session the application holds is gone.
    ASSERT_EQ(platformControl("forget-sessions"), "ok");

    ASSERT_TRUE(typeInto("textSN", k_sn));
    ASSERT_TRUE(typeInto("textKey", k_key));
    ASSERT_TRUE(typeInto("textName", k_name));
    ASSERT_TRUE(click_in_window(inForm("btnAddDev")));
    auto* message = inForm<QLabel>("alarmLabel");
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(wait_until(
        [&] { return !text("alert_message").isEmpty() || !message->text().isEmpty(); }, k_add_ms));
    EXPECT_EQ(message->text().toStdString(), "");  // not 添加设备超时
    EXPECT_EQ(text("alert_message").toStdString(), "添加成功");
    EXPECT_EQ(platformControl(std::string("device-name ") + k_sn), std::string("ok ") + k_name);
}

// A platform answering each request in 0.7 s and in 1.5 s: either way the
// add with its new sign-in takes longer than the form's 5 s.
INSTANTIATE_TEST_SUITE_P(Delays, AddBySnOnASlowPlatform, ::testing::Values(700, 1500));

}  // namespace
}  // namespace qv::app
