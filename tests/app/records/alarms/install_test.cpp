// cmake --install gives an application that runs from its prefix: the
// program starts there with its own libraries, and the alarm sound choice
// finds the carried sounds in the prefix's data folder, not in the source or
// build tree.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "app/platform/bundle.h"
#include "app/records/alarms/QVAlarmChoiceController.h"
#include "tests/app/support/screen_fixture.h"

namespace qv::app {
namespace {

// Copying the program and its libraries, and starting an instrumented
// program, take a while on a loaded machine.
constexpr int kInstallWaitMs = 300000;
constexpr int kStartWaitMs = 120000;

class Installed : public qv::test::ScreenFixture {};

TEST_F(Installed, TheInstalledApplicationRunsFromItsPrefixAndFindsItsSounds) {
    QTemporaryDir scratch;
    const QString prefix = scratch.filePath("prefix");
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QV_CMAKE_COMMAND, {"--install", QV_BUILD_DIR, "--prefix", prefix});
    ASSERT_TRUE(install.waitForFinished(kInstallWaitMs));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

    // The program starts from the prefix with the prefix's libraries, from a
    // folder of its own and with no library path given.
    const QString program = prefix + "/bin/qvclient_app";
    ASSERT_TRUE(QFileInfo(program).isExecutable());
    QProcess ldd;
    ldd.start("ldd", {program});
    ASSERT_TRUE(ldd.waitForFinished(kStartWaitMs));
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    EXPECT_FALSE(libraries.contains("not found")) << libraries.toStdString();
    // Every module the program loads is the prefix's copy.
    int modules = 0;
    for (const QString& line : libraries.split('\n')) {
        if (!line.contains("libsdk.so") && !line.contains("libbas.so")) continue;
        ++modules;
        EXPECT_TRUE(line.contains("=> " + prefix + "/")) << line.toStdString();
    }
    EXPECT_EQ(modules, 2) << libraries.toStdString();
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("LD_LIBRARY_PATH");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    run.setProcessEnvironment(env);
    run.setWorkingDirectory(scratch.path());
    run.start(program, {"--help"});
    ASSERT_TRUE(run.waitForFinished(kStartWaitMs));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    EXPECT_TRUE(run.readAllStandardOutput().contains("--demo"));

    // The alarm sound step, with the sounds found from the installed program.
    const QString sounds = qv::plat::data_path_from(prefix + "/bin", "sounds");
    ASSERT_EQ(sounds, QDir::cleanPath(prefix + "/share/qvclient/sounds"));
    auto* screen = new QVAlarmChoiceController;
    screen->soundsDir = sounds;
    screen->notificationFilePath = home() + "/notificationfile.plist";
    screen->profile = {"demo", "1", QStringLiteral("叮咚"), "1"};
    show(screen);
    ASSERT_NE(screen->choice(), nullptr);
    EXPECT_GE(screen->choice()->rows().size(), 4u);
    EXPECT_EQ(screen->preparedSound(), sounds + QStringLiteral("/叮咚.mp3"));

    // The program running here finds the build tree's copy the same way,
    // never the source folder.
    EXPECT_TRUE(alarm_sounds_dir().startsWith(QDir::cleanPath(QV_BUILD_DIR)));
}

}  // namespace
}  // namespace qv::app
