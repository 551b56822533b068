// The application as a user starts it, against the simulated platform: its
// first start writes the configuration, and the demo walk signs in and leaves
// a legible login screenshot, one printed line per step. The stage and the
// application share a network namespace of their own with a small local
// network (scripts/virtual_lan, as scripts/run makes it), where the stage's
// cameras answer the LAN search; the stage also gives the walk a clip of a
// bindable camera's code to scan.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstdio>

#include "app/platform/app_config.h"
#include "tests/app/support/screen_fixture.h"
#include "tests/app/support/stage_ready.h"

namespace {

// Starting the peers and the application on a loaded machine.
constexpr int k_start_ms = 60000;
constexpr int k_walk_ms = 240000;

const QString k_virtual_lan = QStringLiteral(QV_SOURCE_DIR "/scripts/virtual_lan");
// The interface scripts/virtual_lan gives its namespace.
const QString k_lan_interface = QStringLiteral("qvlan0");

class Demo : public qv::test::ScreenFixture {
protected:
    // Starts program with args and waits for its end; its exit code, -1 when
    // it did not end. Standard output and error go to output.
    int run(const QString& program, const QStringList& args, QString* output) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (!p.waitForFinished(k_start_ms)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        *output = QString::fromUtf8(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
};

// The line the walk printed for a step: "demo: <order> <name> ok ... - <note>".
QString step_line(const QString& out, const QString& step) {
    for (const QString& line : out.split('\n'))
        if (line.startsWith("demo: " + step + " ")) return line;
    return QString();
}

TEST_F(Demo, DemoWalkSignsInAndSavesOneScreenshotPerStep) {
    QProcess stage;
    stage.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString clip = home() + "/code.avi";
    stage.start(k_virtual_lan, {"--", QV_STAGE_PROGRAM, "--lan", k_lan_interface, "--code-clip",
                                clip, qv::plat::AppConfig::path()});
    const QString staged = qv::test::wait_for_stage(stage, k_start_ms);
    ASSERT_TRUE(staged.contains("stage: ready")) << staged.toStdString();
    EXPECT_TRUE(staged.contains("answer the LAN search on " + k_lan_interface))
        << staged.toStdString();
    EXPECT_GT(qv::plat::AppConfig::load().service_port, 0);
    ASSERT_TRUE(QFileInfo(clip).isFile());

    // The application joins the stage's network; its notification socket
    // lives in a runtime folder of the test's own.
    const QString runtime = home() + "/runtime";
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("QV_DEMO_CODE_CLIP", clip);
    const QString dir = home() + "/screens";
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start("nsenter", {QString("--net=/proc/%1/ns/net").arg(stage.processId()), "--",
                          QV_APP_PROGRAM, "--user", "demo", "--password", "secret", "--demo", dir});
    ASSERT_TRUE(app.waitForFinished(k_walk_ms));
    const QString out = QString::fromUtf8(app.readAllStandardOutput());
    // The walk's own lines, one a step, in the test's output.
    for (const QString& line : out.split('\n'))
        if (line.startsWith("demo: ")) std::printf("%s\n", qPrintable(line));
    EXPECT_EQ(app.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("demo: 010 login")) << out.toStdString();
    EXPECT_TRUE(out.contains("demo: 020 sign-in                  ok")) << out.toStdString();
    EXPECT_TRUE(out.contains("4 device(s)")) << out.toStdString();
    // The steps whose screens need the stage's network, its code clip and
    // the notification socket show them, with what they showed.
    const struct {
        const char* step;
        const char* shown;
    } shown[] = {
        {"190 alarm-notification", "alert shown over the device tab: 移动侦测报警 Door"},
        {"220 lan-list", "3 cameras found"},
        {"234 add-by-code", "code QVDEMO0000005 read and bound: 添加成功"},
        {"235 add-by-code-continue", "the form kept: QVDEMO0000005"},
    };
    for (const auto& s : shown) {
        const QString line = step_line(out, s.step);
        EXPECT_TRUE(line.contains(" ok ")) << s.step << ": " << line.toStdString();
        EXPECT_TRUE(line.contains(QString::fromUtf8(s.shown)))
            << s.step << ": " << line.toStdString();
    }
    for (const char* camera : {"Door", "NVR", "Yard"})
        EXPECT_TRUE(step_line(out, "220 lan-list").contains(camera)) << out.toStdString();
    // A camera of one channel from that list plays.
    const QString lan_player = step_line(out, "225 lan-live-player");
    EXPECT_TRUE(lan_player.contains(" ok ") &&
                (lan_player.endsWith(" - Door") || lan_player.endsWith(" - Yard")))
        << lan_player.toStdString();
    QImage shot(dir + "/010-login.png");
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 360);
    EXPECT_FALSE(QImage(dir + "/020-sign-in.png").isNull());
    stage.closeWriteChannel();  // the stage ends when its input closes
    EXPECT_TRUE(stage.waitForFinished(k_start_ms));
}

// The cameras answer LAN searches only on a network of the run's own: the
// stage refuses its --lan where the namespace has no such network, or holds
// another network beside it.
TEST_F(Demo, StageAnswersLanSearchesOnlyOnANetworkOfItsOwn) {
    const QString config = home() + "/refused.plist";
    const QString stage = QV_STAGE_PROGRAM;
    const struct {
        const char* name;
        QString program;
        QStringList args;
        const char* why;
    } cases[] = {
        {"only loopback", stage, {"--lan", k_lan_interface, config}, "no IPv4 address"},
        {"another network beside it",
         k_virtual_lan,
         {"--", "bash", "-c",
          "ip link add qvother0 type veth peer name qvother1 && "
          "ip addr add 192.168.99.1/24 dev qvother0 && exec \"$@\"",
          "bash", stage, "--lan", k_lan_interface, config},
         "another network (qvother0)"},
    };
    for (const auto& c : cases) {
        QString output;
        EXPECT_EQ(run(c.program, c.args, &output), 1) << c.name << ": " << output.toStdString();
        EXPECT_TRUE(output.contains("no local network for the cameras")) << c.name;
        EXPECT_TRUE(output.contains(c.why)) << c.name << ": " << output.toStdString();
        EXPECT_FALSE(output.contains("stage: ready")) << c.name;
    }
}

}  // namespace
