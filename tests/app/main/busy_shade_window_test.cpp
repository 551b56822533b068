// The whole application in its window against the stage, signed out: each
// account screen that covers the window with the busy shade while it waits
// for the platform (held back by the stage) is closed under the wait by an
// alarm notification, as happens with no session. The shade goes with the
// screen, and stays gone once the platform's late answer or the screen's
// time-out arrives: the login screen is left free to use. When a check's
// shade goes, the keys are where the user put them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <functional>

#include "app/platform/background.h"
#include "app/platform/registry.h"
#include "app/shell/common/QVShadeView.h"
#include "tests/app/support/window_forms.h"

namespace qv::app {
namespace {

// With no session, an alarm closes whatever is presented over the login
// screen.
constexpr char k_alarm[] =
    R"({"aps":{"alert":{"loc-key":"移动侦测报警 Front door"}},"channel":0,"sn":"QVDEMO0000001"})";

class BusyShadeWindowTest : public qv::test::WindowForms {
protected:
    QVShadeView* shade() const { return delegate().shadeView(); }
    bool shadeShows(const QString& text) {
        return wait_until([&] { return shade()->isVisible() && shade()->label() == text; });
    }

    // The screen of that name, once it is what the user sees.
    plat::Screen* screenNamed(const QString& name) {
        plat::Screen* s = nullptr;
        wait_until([&] {
            s = topScreen();
            return s != nullptr && s->objectName() == name && seen(s);
        });
        return s != nullptr && s->objectName() == name ? s : nullptr;
    }
    // Types into a field of s, as the user does: a click into it first.
    bool typeIn(plat::Screen* s, const char* field, const QString& typed) {
        auto* e = s != nullptr ? s->findChild<QLineEdit*>(field) : nullptr;
        if (!click_in_window(e)) return false;
        e->selectAll();
        QTest::keyClicks(e, typed);
        return true;
    }
    // Return in that field: it is left, as a tap elsewhere leaves it.
    bool returnIn(plat::Screen* s, const char* field) {
        auto* e = s != nullptr ? s->findChild<QLineEdit*>(field) : nullptr;
        if (e == nullptr || !e->hasFocus()) return false;
        QTest::keyClick(e, Qt::Key_Return);
        QCoreApplication::processEvents();
        return true;
    }
    // The platform answers the next request of op that much later.
    bool holdBack(const char* op, int ms) {
        return platformControl("script " + std::string(op) + " delay " + std::to_string(ms))
                   .rfind("ok", 0) == 0;
    }
    // Waits out every request a screen started, and what it posted back.
    bool requestsEnded() {
        if (!wait_until([] { return plat::background_running() == 0; }, 60000)) return false;
        QCoreApplication::processEvents();
        return true;
    }

    // The form the button opens, its name typed and left with Return: its
    // name check has started. Null when it did not get there.
    plat::Screen* formWithName(const char* button, const char* form, const char* name) {
        if (!click(button)) return nullptr;
        plat::Screen* s = screenNamed(form);
        return typeIn(s, "textName", name) && returnIn(s, "textName") ? s : nullptr;
    }
    // The name check answered: the form is free again.
    bool checked(plat::Screen* form) {
        return form != nullptr && wait_until([&] { return !shade()->isVisible(); });
    }

    // The ways to a screen waiting under the shade, from the login screen.

    // A first screen, waiting for its name check.
    bool nameCheck(const char* button, const char* form, const char* name, int answerMs) {
        return holdBack("UserExists", answerMs) && formWithName(button, form, name) != nullptr;
    }
    // The registration's second screen, waiting for the registration.
    bool registrationRequest(int answerMs) {
        plat::Screen* form = formWithName("btnRegister", "QVRegisterView", "newcomer");
        if (!checked(form) || !typeIn(form, "textPass", "abc123") ||
            !typeIn(form, "textPassAgain", "abc123") || !clickIn(form, "btnRegister"))
            return false;
        plat::Screen* next = screenNamed("QVRegisterViewNext");
        return typeIn(next, "textFieldEmail", "newcomer@example.com") &&
               holdBack("RegisterUserWithEmail", answerMs) && clickIn(next, "btnDoneRegister");
    }
    // The recovery's last screen, waiting for the new password to be set.
    bool recoveryReset(int answerMs) {
        plat::Screen* form = formWithName("btnRetrievePass", "QVRetrievePassView", "demo");
        if (!checked(form) || !typeIn(form, "textPhoneOrEmail", "13800000000") ||
            !clickIn(form, "btnDone"))
            return false;
        plat::Screen* sent = screenNamed("QVRetrievePassNextView");
        if (!clickIn(sent, "btnDone")) return false;  // 下一步
        plat::Screen* reset = screenNamed("QVRetrievePassForIphoneView");
        return typeIn(reset, "textPass", "abc123") && typeIn(reset, "textPassAgain", "abc123") &&
               typeIn(reset, "textCode", "1234") && holdBack("ResetPasswordByMobile", answerMs) &&
               clickIn(reset, "btnDone");
    }
};

TEST_F(BusyShadeWindowTest, AScreenClosedWhileItWaitsTakesItsShadeWithIt) {
    // How long the platform holds its answer back: long enough that the
    // screen is closed first. The name check's 5 s time-out comes before
    // the first answer, the others' answers before their time-outs.
    const struct {
        const char* name;
        std::function<bool()> reach;
        const char* shade;
    } cases[] = {
        {"registration, name check, time-out first",
         [&] { return nameCheck("btnRegister", "QVRegisterView", "newcomer", 6000); },
         "正在验证用户名是否存在..."},
        {"registration, second screen", [&] { return registrationRequest(2000); }, "正在注册..."},
        {"recovery, name check",
         [&] { return nameCheck("btnRetrievePass", "QVRetrievePassView", "demo", 2000); },
         "正在验证用户名是否存在..."},
        {"recovery, new password", [&] { return recoveryReset(2000); }, "正在处理..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(seen(find("btnLogin")));
        ASSERT_TRUE(c.reach());
        ASSERT_TRUE(shadeShows(QString::fromUtf8(c.shade)));
        const QPointer<plat::Screen> waiting = topScreen();
        notify(k_alarm);
        // The flow is closed, and its shade with it.
        ASSERT_TRUE(wait_until([&] { return waiting.isNull(); }));
        EXPECT_EQ(plat::topmost_presented(rootNav()), nullptr);
        EXPECT_TRUE(wait_until([&] { return !shade()->isVisible(); }));
        // The late answer and the time-out bring nothing back: the login
        // screen takes clicks and keys again.
        ASSERT_TRUE(requestsEnded());
        EXPECT_FALSE(shade()->isVisible());
        EXPECT_TRUE(seen(find("btnLogin")));
        EXPECT_TRUE(typeIn(topScreen(), "login_password", "x"));
        EXPECT_EQ(text("login_password"), "x");
    }
}

// A screen left for another while it waits (a 功能 menu entry opens over
// the registration): the shade is not laid over the screen the user opened,
// which takes the keys; back on the registration nothing is left over it
// once its check has ended.
TEST_F(BusyShadeWindowTest, AScreenLeftWhileItWaitsLaysItsShadeOverNothingElse) {
    ASSERT_TRUE(nameCheck("btnRegister", "QVRegisterView", "newcomer", 6000));
    ASSERT_TRUE(shadeShows("正在验证用户名是否存在..."));
    plat::Screen* registration = topScreen();
    ASSERT_TRUE(choose(entry_name::lan_devices));
    // At once, while the check still waits on the platform.
    plat::Screen* lan = topScreen();
    ASSERT_EQ(lan->objectName(), "QVLANDeviceController");
    ASSERT_GT(plat::background_running(), 0);
    EXPECT_FALSE(shade()->isVisible());
    EXPECT_TRUE(seen(lan));
    // Tab walks the opened screen, not the shade.
    QTest::keyClick(mainWindow()->windowHandle(), Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_TRUE(lan->isAncestorOf(QApplication::focusWidget()));
    ASSERT_TRUE(requestsEnded());
    ASSERT_TRUE(clickIn(lan->navigationController(), "nav_back"));  // 返回
    EXPECT_EQ(screenNamed("QVRegisterView"), registration);
    EXPECT_FALSE(shade()->isVisible());
    EXPECT_TRUE(typeIn(registration, "textPass", "abc123"));
}

// The name typed into a freshly opened form is left for the next field, by
// a click into it or by Tab: the name check runs under the shade, and when
// the shade goes the keys are on that field, so what the user types next
// lands there. Keys reach the window through the X server.
TEST_F(BusyShadeWindowTest, TheNameCheckGivesTheKeysBackToTheFieldTheUserMovedTo) {
    const struct {
        const char* button;  // on the login screen
        const char* form;
        const char* name;  // one its check lets through
        const char* next;  // the field after the name
    } forms[] = {
        {"btnRegister", "QVRegisterView", "newcomer", "textPass"},
        {"btnRetrievePass", "QVRetrievePassView", "demo", "textPhoneOrEmail"},
    };
    for (const auto& f : forms) {
        for (const bool byTab : {false, true}) {
            SCOPED_TRACE(std::string(f.form) + (byTab ? ", left by Tab" : ", left by a click"));
            ASSERT_TRUE(click(f.button));
            const QPointer<plat::Screen> form = screenNamed(f.form);
            ASSERT_NE(form, nullptr);
            ASSERT_TRUE(typeIn(form, "textName", f.name));
            auto* name = form->findChild<QLineEdit*>("textName");
            auto* next = form->findChild<QLineEdit*>(f.next);
            ASSERT_NE(next, nullptr);
            // A platform a little slow to answer, as over a real network.
            ASSERT_TRUE(holdBack("UserExists", 300));
            if (byTab)
                type_keys({"Tab"});
            else
                ASSERT_TRUE(click_in_window(next));
            // The name was left: its check has started.
            ASSERT_TRUE(wait_until([&] { return !name->hasFocus(); }));
            ASSERT_TRUE(requestsEnded());
            ASSERT_TRUE(wait_until([&] { return !shade()->isVisible(); }));
            type_keys({"a", "b", "c"});
            EXPECT_TRUE(wait_until([&] { return next->text() == "abc"; })) << focus_name();
            ASSERT_TRUE(clickIn(form, "btnBack"));  // 返回, to the login screen
            ASSERT_TRUE(wait_until([&] { return form.isNull(); }));
        }
    }
}

}  // namespace
}  // namespace qv::app
