// The application as a user's desktop ends it: SIGTERM (the session's
// logout, a process manager) and SIGINT (Ctrl-C in its terminal) close it as
// closing its window does, with a normal exit, instead of being ignored or
// killing it mid-way.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "tests/app/support/screen_fixture.h"

namespace {

// Starting the application and its ending, on a loaded machine.
constexpr int k_start_ms = 60000;

class Signals : public qv::test::ScreenFixture {};

TEST_F(Signals, TermAndIntCloseTheApplicationWithANormalExit) {
    for (int sig : {SIGTERM, SIGINT}) {
        const QString runtime = home() + QString("/run-%1").arg(sig);
        ASSERT_TRUE(QDir().mkpath(runtime));
        QFile::setPermissions(
            runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime);
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QV_APP_PROGRAM, {});
        ASSERT_TRUE(app.waitForStarted(k_start_ms));
        // The notification socket appears once the handlers are in place.
        ASSERT_TRUE(wait_until(
            [&] {
                return QFileInfo::exists(runtime + "/qvclient-notify.sock") ||
                       app.state() == QProcess::NotRunning;
            },
            k_start_ms));
        ASSERT_EQ(app.state(), QProcess::Running);
        ::kill(static_cast<pid_t>(app.processId()), sig);
        const bool ended = app.waitForFinished(k_start_ms);
        if (!ended) app.kill();
        ASSERT_TRUE(ended) << "still running after signal " << sig;
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << sig;
        EXPECT_EQ(app.exitCode(), 0) << sig;
    }
}

}  // namespace
