#pragma once
// The application's own session for screen tests: the application delegate,
// started as the application starts it, signed in by the application's own
// login sequence (the one behind the login screen: the platform login, the
// group list, the user record, the tree and its rights mask, handed over to
// the session in one step) and signed out as the login screen does when it
// appears again. The same on the SDK double and on the real SDK against the
// simulated platform. Tests that use it link qv_app_login_sequence and
// qv_app_session; those that sign in on the login screen itself
// (signInOnLoginScreen) link qv_app_login as well.
//
//   qv::test::AppSession app;
//   app.launch();                          // optional: the window's navigation
//   app.setPlatform("127.0.0.1", port);    // where the configuration points
//   ASSERT_TRUE(app.signIn("demo", "secret"));
//   ... the screens run on app.delegate() ...

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMainWindow>
#include <QPointer>
#include <QTest>
#include <functional>
#include <memory>

#include "app/platform/app_config.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/tab_bar_controller.h"
#include "app/shell/core/AppInfomationManager.h"
#include "app/shell/core/QVAppDelegate.h"
#include "app/shell/login/QVLoginSequence.h"
#include "app/shell/session/shell_session.h"
#include "sdk/sdk.h"
#include "tests/app/support/login_screen_sign_in.h"
#include "tests/app/support/ui_wait.h"

namespace qv::test {

class AppSession {
public:
    // The login sequence's own guard is 60 s; on a loaded machine a login
    // may take a while, but never longer than the guard and its margin.
    static constexpr int k_sign_in_ms = 90000;

    AppSession() : delegate_(std::make_unique<QVAppDelegate>()) {}
    ~AppSession() {
        signOut();
        delete window_.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delegate_.reset();
    }
    AppSession(const AppSession&) = delete;
    AppSession& operator=(const AppSession&) = delete;

    QVAppDelegate& delegate() { return *delegate_; }
    QVSession& session() { return delegate_->session(); }

    // The launch: files, configuration, the SDK and the root navigation
    // with the login screen, in a window that stays hidden until
    // showWindow(): a plain one, or the one make_window puts the navigation
    // in (the application's own, for its menu). Before signIn(): the launch
    // starts signed out.
    qv::plat::NavigationController* launch(
        const std::function<QMainWindow*(qv::plat::NavigationController*)>& make_window = {}) {
        qv::plat::NavigationController* nav = delegate_->didFinishLaunching();
        if (make_window) {
            window_ = make_window(nav);
            return nav;
        }
        window_ = new QMainWindow;
        window_->setObjectName("application_window");
        window_->setCentralWidget(nav);
        window_->resize(480, 800);
        return nav;
    }
    QMainWindow* showWindow() {
        window_->show();
        (void)QTest::qWaitForWindowExposed(window_);
        QCoreApplication::processEvents();
        return window_;
    }
    qv::plat::NavigationController* nav() const { return delegate_->navigationControllerLogin(); }
    QMainWindow* window() const { return window_; }

    // Where the platform is: written into the configuration file, as a user
    // points the application at a platform, and read again as the launch
    // reads it. The login and every re-sign-in go there.
    void setPlatform(const QString& host, uint16_t port) {
        qv::plat::AppConfig::update({{"ZORServiceUrl", host}, {"ZORServicePort", port}});
        AppInfomationManager::sharedAppInfo().reload();
        delegate_->setServerStr(host);
    }

    // Signs in through the application's own login sequence, on the
    // session the login screen uses; true once the sequence says the tree
    // is built and handed over.
    ::testing::AssertionResult signIn(const QString& name = QStringLiteral("demo"),
                                      const QString& password = QStringLiteral("secret")) {
        qv::app::QVLoginSequence sequence(qv::app::makeLoginSession());
        bool succeeded = false;
        QString failure;
        QObject::connect(&sequence, &qv::app::QVLoginSequence::succeeded,
                         [&](qint64) { succeeded = true; });
        QObject::connect(&sequence, &qv::app::QVLoginSequence::failed, [&](const QString& text) {
            failure = text.isEmpty() ? "(no text)" : text;
        });
        sequence.login(name, password, false);
        // The sequence's own guard ends a login that gets no answer.
        const bool ended =
            ui_wait_until([&] { return succeeded || !failure.isEmpty(); }, k_sign_in_ms);
        // Its background steps hold only their own state once it reported.
        if (!ended) return ::testing::AssertionFailure() << "the login did not end";
        if (!succeeded)
            return ::testing::AssertionFailure() << "the login failed: " << failure.toStdString();
        return ::testing::AssertionSuccess();
    }

    // Signs in as the user does, on the launched window's login screen
    // (the test links qv_app_login): the window shown, the name and the
    // password typed, the login button clicked. The tab bar the login pushes
    // then; null when it did not come.
    qv::plat::TabBarController* signInOnLoginScreen(
        const QString& name = QStringLiteral("demo"),
        const QString& password = QStringLiteral("secret")) {
        showWindow();
        return sign_in_on_login_screen(window_, nav(), name, password, k_sign_in_ms);
    }

    // The session taken away at once and logged out; its tree goes with
    // the last screen that holds it.
    void signOut() {
        const QVSession::Handover was = session().end();
        if (was.server != nullptr) sdk_server_logout(was.server);
    }

private:
    std::unique_ptr<QVAppDelegate> delegate_;
    QPointer<QMainWindow> window_;
};

}  // namespace qv::test
