// The notification socket through a real local socket, as a bridge (or an
// attacker on the same machine) reaches it: where it is made, which peers it
// closes and when, and that it keeps listening at the descriptor limit.

#include "app/platform/remote_notifications.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <vector>

#include "app/platform/app_paths.h"
#include "app/platform/screen.h"
#include "tests/app/support/screen_fixture.h"

namespace qv::plat {
namespace {

// A peer on a raw descriptor, so the test controls what it sends and sees
// when the server closes it.
class Peer {
public:
    // The descriptor is opened with SOCK_CLOEXEC; if socket() fails, fd_ holds -1, the destructor
    // closes nothing and connect_to returns false.
    Peer() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    // Closing the descriptor is how the server sees this peer hang up, so destroying a Peer (as
    // pop_back does below) frees its server slot.
    ~Peer() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Copies are deleted so that each descriptor has one owner and is closed once.
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool connect_to(const QString& path) {
        // The zero-initialised address supplies the terminating zero after the bytes copied into
        // sun_path.
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(a.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
        // True only when connect() returns 0; the kernel queues the connection, so this says
        // nothing yet about whether the server will serve or close it.
        return ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    // MSG_NOSIGNAL makes a send to a peer the server already closed fail with an error instead of
    // raising SIGPIPE in the test process; the result is not checked.
    void send(const QByteArray& bytes) {
        ::send(fd_, bytes.constData(), static_cast<std::size_t>(bytes.size()), MSG_NOSIGNAL);
    }
    // True once the server closed its end.
    bool closed() const {
        // A zero timeout makes poll return at once; no readable event means the server has neither
        // sent nor closed, so the answer is false.
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return false;
        char c;
        // MSG_PEEK leaves any byte in place; recv giving 0 (orderly close) or -1 (such as a reset)
        // counts as closed, while a waiting data byte gives 1 and does not.
        return ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
    }

private:
    int fd_;
};

// Each test gets a fresh notes_ and an empty got_; the two environment variables the location test
// changes are saved here and put back in TearDown.
class RemoteNotificationsTest : public qv::test::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        // qgetenv returns a null QByteArray for an unset variable, which restore uses to tell
        // unset from set-to-empty.
        saved_runtime_ = qgetenv("XDG_RUNTIME_DIR");
        saved_tmp_ = qgetenv("TMPDIR");
        // Every payload the server emits is appended in arrival order, so tests read got_[0],
        // got_[1] for the first and second delivery.
        QObject::connect(&notes_, &RemoteNotifications::received,
                         [this](const QVariantMap& p) { got_.push_back(p); });
    }
    void TearDown() override {
        restore("XDG_RUNTIME_DIR", saved_runtime_);
        restore("TMPDIR", saved_tmp_);
        ScreenFixture::TearDown();
    }
    // A null value means the variable was unset before the test, so it is unset again; an empty
    // but non-null value is put back as empty.
    static void restore(const char* name, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    void listen() {
        // The socket goes under the fixture's home folder, not the default location, which only
        // the location test uses.
        ASSERT_TRUE(notes_.listen(home() + "/notify.sock")) << notes_.off_reason().toStdString();
    }
    // Connects a peer and waits until the server serves it.
    std::unique_ptr<Peer> peer() {
        // The count before connecting tells when the server has taken this peer on.
        const int before = notes_.peers();
        auto p = std::make_unique<Peer>();
        EXPECT_TRUE(p->connect_to(notes_.path()));
        // A peer the server refuses never raises the count, so being closed also ends the wait;
        // the wait's result is ignored and the peer is returned either way.
        wait_until([&] { return notes_.peers() > before || p->closed(); });
        return p;
    }

    RemoteNotifications notes_;
    std::vector<QVariantMap> got_;
    QByteArray saved_runtime_, saved_tmp_;
};

// With XDG_RUNTIME_DIR unset, listen() falls back to TMPDIR/qvclient-runtime-<uid>; it must listen
// only when that folder is absent or a real folder we own with mode 0700.
TEST_F(RemoteNotificationsTest, WithoutASessionFolderTheSocketGoesOnlyIntoAFolderOfOurOwn) {
    enum class Before { Nothing, Ours, OpenToOthers, OtherOwner, Link };
    struct Case {
        const char* name;
        Before before;
        bool listens;
    };
    const Case cases[] = {
        {"made here", Before::Nothing, true},
        {"ours, 0700", Before::Ours, true},
        {"ours, 0755", Before::OpenToOthers, false},
        {"another user's, 0700", Before::OtherOwner, false},
        {"a link to a folder of ours", Before::Link, false},
    };
    // Unset so that every case takes the TMPDIR fallback.
    qunsetenv("XDG_RUNTIME_DIR");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only root can give a folder to another user (CI runs as root).
        if (c.before == Before::OtherOwner && ::getuid() != 0) continue;
        // Each case gets its own TMPDIR named by its enum value, such as tmp-4 for Link, so a
        // folder left by one case cannot affect the next.
        const QString tmp = home() + "/tmp-" + QString::number(static_cast<int>(c.before));
        ASSERT_TRUE(QDir().mkpath(tmp));
        qputenv("TMPDIR", tmp.toUtf8());
        const QString folder = QString("%1/qvclient-runtime-%2").arg(tmp).arg(::getuid());
        const QByteArray f = QFile::encodeName(folder);
        switch (c.before) {
            case Before::Nothing:
                break;
            case Before::Ours:
                ASSERT_EQ(::mkdir(f.constData(), 0700), 0);
                break;
            case Before::OpenToOthers:
                ASSERT_EQ(::mkdir(f.constData(), 0700), 0);
                // mkdir's mode passes through the umask, chmod's does not, so the chmod is what
                // makes the folder 0755.
                ASSERT_EQ(::chmod(f.constData(), 0755), 0);
                break;
            case Before::OtherOwner:
                ASSERT_EQ(::mkdir(f.constData(), 0700), 0);
                // An owner other than the running user; only root may do this, hence the skip
                // above.
                ASSERT_EQ(::chown(f.constData(), 4242, 4242), 0);
                break;
            case Before::Link: {
                const QByteArray real = QFile::encodeName(tmp + "/real");
                ASSERT_EQ(::mkdir(real.constData(), 0700), 0);
                // The folder path is made a symbolic link to a real 0700 folder we own, which
                // listen must refuse rather than follow.
                ASSERT_EQ(::symlink(real.constData(), f.constData()), 0);
                break;
            }
        }
        RemoteNotifications notes;
        // Without an argument listen() uses the default location.
        EXPECT_EQ(notes.listen(), c.listens);
        const QString socket = folder + "/qvclient-notify.sock";
        struct stat st {};
        if (c.listens) {
            EXPECT_EQ(notes.path(), socket);
            EXPECT_TRUE(notes.off_reason().isEmpty());
            ASSERT_EQ(::stat(f.constData(), &st), 0);
            // Masking with 07777 also checks that no setuid, setgid or sticky bit is set.
            EXPECT_EQ(st.st_mode & 07777, 0700u);
            ASSERT_EQ(::stat(QFile::encodeName(socket).constData(), &st), 0);
            EXPECT_TRUE(S_ISSOCK(st.st_mode));
            // Mode 0600 leaves connecting to the socket to its owner.
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        } else {
            EXPECT_FALSE(notes.listening());
            EXPECT_FALSE(notes.off_reason().isEmpty());
            // lstat does not follow links; the socket must be absent both at the expected path and
            // in the link's target, so nothing was made through the link.
            EXPECT_NE(::lstat(QFile::encodeName(socket).constData(), &st), 0);
            EXPECT_NE(
                ::lstat(QFile::encodeName(tmp + "/real/qvclient-notify.sock").constData(), &st), 0);
        }
    }
}

TEST_F(RemoteNotificationsTest, APayloadIsDeliveredAndItsConnectionClosed) {
    listen();
    auto p = peer();
    // In two pieces, a brace inside a string among them.
    p->send(R"({"aps":{"alert":{"loc-key":"门口有移动 }"}},)");
    // A predicate that never holds makes this just run events for 100 ms, giving the server time
    // to deliver or close early if it would.
    wait_until([] { return false; }, 100);
    EXPECT_TRUE(got_.empty());
    EXPECT_FALSE(p->closed());
    // This piece completes the object; the brace in the first piece sat inside a string, so it
    // must not have ended the object.
    p->send(R"("sn":"SN1"})");
    ASSERT_TRUE(wait_until([&] { return got_.size() == 1; }));
    EXPECT_EQ(got_[0]["sn"].toString(), "SN1");
    EXPECT_EQ(got_[0]["aps"].toMap()["alert"].toMap()["loc-key"].toString(), "门口有移动 }");
    EXPECT_TRUE(wait_until([&] { return p->closed(); }));
    // Once closed, the server no longer counts the peer.
    EXPECT_EQ(notes_.peers(), 0);
}

TEST_F(RemoteNotificationsTest, AMalformedPayloadClosesItsConnectionAtOnce) {
    listen();
    // A plain word, an array instead of an object, a stray closing brace, a misspelt literal, a
    // mismatched bracket, and an unterminated string of k_max_payload bytes that overruns the
    // payload limit before the object can end.
    const QByteArray cases[] = {
        "hello",
        "[1, 2]",
        "}",
        R"({"sn": tru})",
        R"({"sn": "SN1"])",
        "{\"sn\": \"" + QByteArray(RemoteNotifications::k_max_payload, 'a'),
    };
    for (const QByteArray& bytes : cases) {
        // Only the first 40 bytes are traced, keeping the long case readable.
        SCOPED_TRACE(bytes.left(40).toStdString());
        auto p = peer();
        p->send(bytes);
        EXPECT_TRUE(wait_until([&] { return p->closed(); }));
    }
    EXPECT_TRUE(got_.empty());
    EXPECT_TRUE(wait_until([&] { return notes_.peers() == 0; }));
}

// A peer that sent nothing and one that sent half an object both stay open one second short of
// k_idle_timeout and are closed one second past it.
TEST_F(RemoteNotificationsTest, IdlePeersAreClosedAtTheTimeOut) {
    clock();
    listen();
    auto silent = peer();
    auto half = peer();
    half->send(R"({"aps":)");
    clock().advance(RemoteNotifications::k_idle_timeout - std::chrono::seconds(1));
    wait_until([] { return false; }, 100);
    EXPECT_FALSE(silent->closed());
    EXPECT_FALSE(half->closed());
    clock().advance(std::chrono::seconds(2));
    EXPECT_TRUE(wait_until([&] { return silent->closed() && half->closed(); }));
    EXPECT_EQ(notes_.peers(), 0);
    EXPECT_TRUE(got_.empty());
}

TEST_F(RemoteNotificationsTest, PeersBeyondTheCapAreClosedAndTheRestStillServed) {
    listen();
    std::vector<std::unique_ptr<Peer>> held;
    for (int i = 0; i < RemoteNotifications::k_max_peers; ++i) held.push_back(peer());
    ASSERT_EQ(notes_.peers(), RemoteNotifications::k_max_peers);
    // The connection is queued by the kernel, so connecting succeeds; the server then closes it.
    auto extra = std::make_unique<Peer>();
    ASSERT_TRUE(extra->connect_to(notes_.path()));
    EXPECT_TRUE(wait_until([&] { return extra->closed(); }));
    for (const auto& h : held) EXPECT_FALSE(h->closed());

    // Destroying the last held peer closes its descriptor, and the server's count drops below the
    // cap.
    held.pop_back();
    ASSERT_TRUE(wait_until([&] { return notes_.peers() < RemoteNotifications::k_max_peers; }));
    auto next = peer();
    next->send(R"({"sn":"SN2"})");
    ASSERT_TRUE(wait_until([&] { return got_.size() == 1; }));
    EXPECT_EQ(got_[0]["sn"].toString(), "SN2");
}

// The highest descriptor number open now.
int highest_fd() {
    // Reads the entries of /proc/self/fd; atoi gives 0 for "." and "..", so they never raise the
    // maximum, and the directory's own descriptor is counted.
    int highest = 0;
    DIR* d = ::opendir("/proc/self/fd");
    while (dirent* e = ::readdir(d)) highest = std::max(highest, std::atoi(e->d_name));
    ::closedir(d);
    return highest;
}

TEST_F(RemoteNotificationsTest, AtTheDescriptorLimitThePeerIsDroppedAndTheServerKeepsListening) {
    listen();
    // Served before the limit, like any other peer.
    {
        // Inside a block, so this peer is destroyed before the limit is lowered.
        auto first = peer();
        first->send(R"({"sn":"SN0"})");
        ASSERT_TRUE(wait_until([&] { return got_.size() == 1 && first->closed(); }));
    }
    // Made before the limit so it already has its descriptor; its connect then needs none in this
    // process, while the server's accept does.
    auto starved = std::make_unique<Peer>();  // its descriptor exists before the limit
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Only the soft limit is lowered, to the highest open descriptor plus 32 (highest 20 gives
    // 52); the hard limit stays, so the restore below is allowed.
    low.rlim_cur = static_cast<rlim_t>(highest_fd() + 32);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fillers;
    // Fills every remaining descriptor slot with /dev/null until open fails.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
    // Confirms the loop stopped because the table is full, not for another reason.
    ASSERT_EQ(errno, EMFILE);
    ASSERT_TRUE(starved->connect_to(notes_.path()));
    // The outcome is kept and checked only after the descriptors are freed and the limit restored,
    // so a failing check never leaves the process starved for the checks after it.
    const bool dropped = wait_until([&] { return starved->closed(); });
    for (int fd : fillers) ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(notes_.listening());
    // The server keeps its socket file after the failed accept.
    EXPECT_TRUE(QFileInfo::exists(notes_.path()));

    auto next = peer();
    next->send(R"({"sn":"SN3"})");
    ASSERT_TRUE(wait_until([&] { return got_.size() == 2; }));
    EXPECT_EQ(got_[1]["sn"].toString(), "SN3");
}

TEST_F(RemoteNotificationsTest, ASecondInstanceSaysNotificationsAreOff) {
    listen();
    // The toast needs a shown main window to appear on.
    show(new Screen);  // the main window, where the notice shows
    RemoteNotifications second;
    // A second instance on the path the first already listens on refuses and shows the notice
    // instead.
    EXPECT_FALSE(second.listen_or_say_off(notes_.path()));
    EXPECT_FALSE(second.listening());
    EXPECT_TRUE(wait_for_toast(
        QStringLiteral("Alarm notifications are off: another qvclient receives them.")));
    // The first one still receives.
    auto p = peer();
    p->send(R"({"sn":"SN4"})");
    ASSERT_TRUE(wait_until([&] { return got_.size() == 1; }));
}

}  // namespace
}  // namespace qv::plat
