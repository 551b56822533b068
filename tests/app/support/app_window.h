#pragma once
// The application as its program starts it, in the test's own process, on
// the real SDK: the delegate launches into the main window, the alarm
// notification socket listens at its usual place (the test's private
// runtime folder), and the simulated peers of scripts/run (tests/app/stage)
// answer on loopback. Nothing of the application's state is set by hand: a
// test signs in by typing into the login screen and clicking, and reads what
// the window shows.
//
//   class Alarms : public qv::test::AppWindow {};
//   TEST_F(Alarms, ...) {
//       ASSERT_TRUE(sign_in());
//       notify(R"({"aps":{"alert":{"loc-key":"移动侦测报警"}},"sn":"QVDEMO0000001"})");
//       ...
//   }
//
// Needs QV_STAGE_PROGRAM (the stage's path) and the program linked with
// every app library (qv_add_app_test ... ALL_APP_LIBS REAL_SDK GUI).

#include <sys/stat.h>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLocalSocket>
#include <QProcess>
#include <memory>
#include <optional>

#include "app/main/main_window.h"
#include "app/platform/app_config.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/remote_notifications.h"
#include "app/platform/tab_bar_controller.h"
#include "app/shell/core/QVAppDelegate.h"
#include "server/websvc_support/platform.h"
#include "tests/app/support/login_screen_sign_in.h"
#include "tests/app/support/screen_fixture_base.h"
#include "tests/app/support/stage_ready.h"

namespace qv::test {

class AppWindow : public ScreenFixtureBase {
protected:
    // Starting the peers (the cameras' clip is encoded first) and signing in
    // through them on a loaded machine.
    static constexpr int k_stage_start_ms = 60000;
    static constexpr int k_sign_in_ms = 60000;

    void SetUp() override {
        ScreenFixtureBase::SetUp();
        // The socket lives in the session's runtime folder; the test's own
        // keeps parallel tests apart.
        const QString runtime = home() + "/runtime";
        ASSERT_TRUE(QDir().mkpath(runtime));
        ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        startStage();
        delegate_ = std::make_unique<QVAppDelegate>();
        window_ = std::make_unique<qv::app::MainWindow>(delegate_->didFinishLaunching());
        delegate_->receiveRemoteNotificationsFrom(notifications_);
        ASSERT_TRUE(notifications_.listen()) << notifications_.off_reason().toStdString();
        window_->show();
        delegate_->followWindow(window_.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }

    void TearDown() override {
        if (window_) window_->close();
        // Background work of the screens ends before the session it uses.
        EXPECT_TRUE(wait_until([] { return qv::plat::background_running() == 0; }, 60000));
        if (delegate_) delegate_->applicationWillTerminate();
        window_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delegate_.reset();
        stage_.closeWriteChannel();  // the stage ends when its input closes
        if (!stage_.waitForFinished(k_stage_start_ms)) stage_.kill();
        ScreenFixtureBase::TearDown();
    }

    // Options the stage starts with (--platform-delay MS, ...): a test's own.
    virtual QStringList stageOptions() const { return {}; }

    // A command to the stage's platform on its control channel (see
    // tests/peers/platform_peer.cpp); its answer, "ok..." or "error ...".
    std::string platformControl(const std::string& command) const {
        return websvc_test::control_on(qv::plat::AppConfig::load().service_port, command);
    }

    qv::app::MainWindow* mainWindow() const { return window_.get(); }
    QVAppDelegate& delegate() const { return *delegate_; }
    qv::plat::NavigationController* rootNav() const { return window_->nav(); }
    // The tab bar the sign-in pushed, or null.
    qv::plat::TabBarController* tabs() const {
        return rootNav()->find<qv::plat::TabBarController>();
    }

    // Signs in as the user does: the stage's account typed into the login
    // screen, the login button clicked; true once the device tree shows.
    bool sign_in() {
        return sign_in_on_login_screen(window_.get(), rootNav(), "demo", "secret", k_sign_in_ms) !=
                   nullptr &&
               wait_until([&] { return shown<QWidget>("row_0") != nullptr; }, k_sign_in_ms);
    }

    // Writes one payload to the notification socket, as a local bridge does
    // ($XDG_RUNTIME_DIR/qvclient-notify.sock), and waits until the
    // application has read it and closed the connection.
    void notify(const QByteArray& json) {
        QLocalSocket peer;
        peer.connectToServer(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/qvclient-notify.sock");
        ASSERT_TRUE(peer.waitForConnected(k_wait_ms));
        peer.write(json);
        ASSERT_TRUE(peer.waitForBytesWritten(k_wait_ms));
        ASSERT_TRUE(wait_until([&] { return peer.state() == QLocalSocket::UnconnectedState; }));
        // What the payload leads to happens on this thread, queued behind
        // the read.
        QCoreApplication::processEvents();
    }

    // The visible widget of that name (screens below the top one keep
    // theirs, hidden), or null.
    template <class T = QWidget>
    T* shown(const QString& name) const {
        for (T* w : find_all<T>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }

    // The row of the list on top whose name label reads name, or null.
    QWidget* row_named(const QString& name) const {
        for (int i = 0;; ++i) {
            QWidget* row = shown(QString("row_%1").arg(i));
            if (row == nullptr) return nullptr;
            auto* label = row->findChild<QLabel*>("cellLabel");
            if (label != nullptr && label->text() == name) return row;
        }
    }
    // A control line to the stage ("down NVR", "up NVR": a camera fails for
    // real and comes back); true once the stage has done it.
    bool tell_stage(const QString& line) { return stage_answer(line).has_value(); }
    // A question to the stage ("ptz Door": the pan-tilt-zoom commands the
    // camera has received); its answer ("3"), or nothing when the stage
    // refused it.
    std::optional<QString> ask_stage(const QString& line) {
        std::optional<QString> answer = stage_answer(line);
        if (answer) *answer = answer->trimmed();
        return answer;
    }

    // Clicks the row of that name; false when there is none.
    bool click_row(const QString& name) {
        QWidget* row = row_named(name);
        if (row == nullptr) return false;
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        QCoreApplication::processEvents();
        return true;
    }

private:
    // Writes the line to the stage and waits for its answer, "stage: LINE"
    // and what it adds; that addition, or nothing when the stage refused.
    std::optional<QString> stage_answer(const QString& line) {
        stage_.write((line + "\n").toUtf8());
        const QString done = "stage: " + line;
        QString said;
        std::optional<QString> answer;
        bool refused = false;
        wait_until(
            [&] {
                said += QString::fromUtf8(stage_.readAllStandardOutput());
                for (const QString& l : said.split('\n').mid(0, said.count('\n'))) {
                    if (l == done || l.startsWith(done + ' ')) answer = l.mid(done.size());
                    refused = refused || l.startsWith("stage: refused");
                }
                return answer.has_value() || refused;
            },
            k_stage_start_ms);
        return refused ? std::nullopt : answer;
    }

    void startStage() {
        stage_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        stage_.start(QV_STAGE_PROGRAM, stageOptions() << qv::plat::AppConfig::path());
        const QString said = wait_for_stage(stage_, k_stage_start_ms);
        ASSERT_TRUE(said.contains("stage: ready")) << said.toStdString();
    }

    QProcess stage_;
    std::unique_ptr<QVAppDelegate> delegate_;
    std::unique_ptr<qv::app::MainWindow> window_;
    qv::plat::RemoteNotifications notifications_;
};

}  // namespace qv::test
