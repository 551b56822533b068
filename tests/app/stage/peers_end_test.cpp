// The stage's peers end with the stage. A test that fails or hangs has its
// stage killed (its QProcess on the way out, ctest at its time-out); a peer
// that outlived it would keep its ports and the test's output open, and
// ctest waits for that output to close, so the test's end would wait for the
// whole time-out. The stage is started as the demo test starts it, with the
// cameras' answers to the LAN search on a network of its own. A peer whose
// stage went before the peer could ask to end with it ends at once.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/support/stage_ready.h"
#include "tests/app/support/ui_wait.h"

namespace {

// Starting the peers on a loaded machine.
constexpr int k_start_ms = 60000;
// A peer told by the kernel that its parent died ends at once; this only
// bounds the wait for one that was not told.
constexpr int k_end_ms = 30000;

const QString k_virtual_lan = QStringLiteral(QV_SOURCE_DIR "/scripts/virtual_lan");

// A process as /proc shows it; the start time tells it from a later process
// that got the same pid.
struct Process {
    pid_t pid = 0;
    std::string program;  // the file name of its executable
    QString start;
};

// The fields of /proc/<pid>/stat after the command's closing parenthesis
// (the command may hold spaces): state, parent, ..., the start time 20th.
std::optional<QStringList> stat_fields(pid_t pid) {
    QFile f(QString("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QString text = QString::fromUtf8(f.readAll());
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0) return std::nullopt;
    const QStringList fields = text.mid(close + 2).split(' ', Qt::SkipEmptyParts);
    if (fields.size() < 20) return std::nullopt;
    return fields;
}

// The processes whose parent is pid.
std::vector<Process> children_of(pid_t pid) {
    std::vector<Process> out;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t child = entry.toInt(&number);
        if (!number) continue;
        const auto fields = stat_fields(child);
        if (!fields || (*fields)[1].toInt() != pid) continue;
        const QFileInfo exe(QFileInfo(QString("/proc/%1/exe").arg(child)).symLinkTarget());
        out.push_back({child, exe.fileName().toStdString(), (*fields)[19]});
    }
    return out;
}

// True while the process runs: its pid still names it and it is no zombie.
bool running(const Process& p) {
    const auto fields = stat_fields(p.pid);
    return fields && (*fields)[19] == p.start && (*fields)[0] != "Z";
}

TEST(StagePeers, AKilledStageLeavesNoPeerRunning) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess stage;
    stage.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    stage.start(k_virtual_lan,
                {"--", QV_STAGE_PROGRAM, "--lan", "qvlan0", dir.filePath("qvclient.plist")});
    const QString staged = qv::test::wait_for_stage(stage, k_start_ms);
    ASSERT_TRUE(staged.contains("stage: ready")) << staged.toStdString();
    const pid_t stage_pid = static_cast<pid_t>(stage.processId());

    const std::vector<Process> peers = children_of(stage_pid);
    std::map<std::string, int> started;
    for (const Process& p : peers) ++started[p.program];
    // The platform, the relay, three cameras and their three answers to the
    // LAN search.
    const std::map<std::string, int> expected = {
        {"platform_peer", 1}, {"relay_peer", 1}, {"device_peer", 3}, {"lan_responder_peer", 3}};
    EXPECT_EQ(started, expected);

    ASSERT_EQ(::kill(stage_pid, SIGKILL), 0);
    ASSERT_TRUE(stage.waitForFinished(k_start_ms));
    qv::test::ui_wait_until(
        [&] {
            for (const Process& p : peers)
                if (running(p)) return false;
            return true;
        },
        k_end_ms);
    for (const Process& p : peers) {
        EXPECT_FALSE(running(p)) << p.program << " (pid " << p.pid
                                 << ") still runs after its stage was killed";
        // The test leaves none behind either way.
        if (running(p)) ::kill(p.pid, SIGKILL);
    }
}

// A peer whose starter went in the instant between the spawn and the
// peer's first look (the process that adopted it is then its parent) ends at
// once instead of waiting for a signal that will never come: it compares its
// parent with the starter named in its environment. Here the starter named
// is a process that has ended.
TEST(StagePeers, APeerWhoseStarterWentBeforeItLookedEndsAtOnce) {
    QProcess gone;
    gone.start("true", {});
    ASSERT_TRUE(gone.waitForStarted(k_start_ms));
    const qint64 gone_pid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(k_start_ms));
    for (const char* program : {"platform_peer", "relay_peer", "device_peer"}) {
        SCOPED_TRACE(program);
        QProcess peer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QV_PEER_PARENT", QString::number(gone_pid));
        peer.setProcessEnvironment(env);
        peer.start(QStringLiteral(QV_PEER_DIR "/") + program, {});
        ASSERT_TRUE(peer.waitForStarted(k_start_ms));
        EXPECT_TRUE(peer.waitForFinished(k_end_ms));
        // It never got as far as offering a port.
        EXPECT_TRUE(peer.readAllStandardOutput().isEmpty());
        if (peer.state() != QProcess::NotRunning) {
            peer.kill();
            peer.waitForFinished(k_end_ms);
        }
    }
}

}  // namespace
