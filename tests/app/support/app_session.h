#pragma once
// The application's own session for screen tests: the application delegate,
// started as the application starts it, signed in as the login sequence
// signs in (the platform login, the group list, the user record, the tree
// and the rights mask the tree gives, handed over in one adopt()) and signed
// out as the login screen does when it appears again. The same on the SDK
// double and on the real SDK against the simulated platform.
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
#include <memory>

#include "app/platform/navigation_controller.h"
#include "app/platform/tab_bar_controller.h"
#include "app/shell/core/QVAppDelegate.h"
#include "sdk/sdk.h"

namespace qv::test {

class AppSession {
public:
    // The configuration's client version, which the re-sign-in sends too.
    static constexpr const char* k_client_version = "1.0";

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
    // showWindow(). Before signIn(): the launch starts signed out.
    qv::plat::NavigationController* launch() {
        qv::plat::NavigationController* nav = delegate_->didFinishLaunching();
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

    // Where the platform is, as the configuration says: the login and every
    // re-sign-in go there.
    void setPlatform(const QString& host, uint16_t port) {
        port_ = port;
        delegate_->setServerStr(host);
        session().setLoginTarget([port] { return QVSession::LoginTarget{port, k_client_version}; });
    }

    // The login sequence's steps, its result handed to the session in one
    // step; what a failed step took is given back.
    ::testing::AssertionResult signIn(const QString& name = QStringLiteral("demo"),
                                      const QString& password = QStringLiteral("secret")) {
        const QByteArray host = delegate_->serverStr().toUtf8(), user = name.toUtf8(),
                         pass = password.toUtf8();
        _SERVER_LOGIN_PARAM param{};
        param.host = host.constData();
        param.port = port_;
        param.user = user.constData();
        param.password = pass.constData();
        param.client_type = "ios";
        param.client_model = "iphone5";
        param.client_version = k_client_version;
        param.keep_time = QVSession::k_keep_time_seconds;
        char text[QVSession::k_login_text_size] = {};
        sdk_server_handle server = nullptr;
        const int rc = sdk_server_login(&param, &server, text, sizeof text);
        if (rc != SDK_OK) {
            if (server != nullptr) sdk_server_logout(server);
            return ::testing::AssertionFailure() << "login answered " << rc;
        }
        sdk_tree_handle tree = nullptr;
        if (sdk_server_get_group_list(server) != SDK_OK || sdk_tree_get(server, &tree) != SDK_OK ||
            tree == nullptr) {
            if (tree != nullptr) sdk_tree_release(tree);
            sdk_server_logout(server);
            return ::testing::AssertionFailure() << "no group list or tree";
        }
        _USER_INFO* record = nullptr;
        sdk_server_get_user_info(server, &record);
        const int64_t rights = QVSession::rightsOfTree(tree, session().rights());
        sdk_node_handle root = nullptr;
        sdk_tree_get_root(tree, &root);
        sdk_tree_sort(tree, root, SORT_MODE_DEFAULT);
        session().adopt({server, tree, record, rights, name, password});
        return ::testing::AssertionSuccess();
    }

    // The tab bar the login screen pushes after a sign-in.
    qv::plat::TabBarController* showMainTabBar() {
        return qobject_cast<qv::plat::TabBarController*>(delegate_->showMainTabBar());
    }

    // The session taken away at once, its tree released and the session
    // logged out.
    void signOut() {
        const QVSession::Handover was = session().end();
        if (was.tree != nullptr) sdk_tree_release(was.tree);
        if (was.server != nullptr) sdk_server_logout(was.server);
    }

private:
    std::unique_ptr<QVAppDelegate> delegate_;
    QPointer<QMainWindow> window_;
    uint16_t port_ = 80;
};

}  // namespace qv::test
