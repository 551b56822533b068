// The remote picture loader against a loopback HTTP server: a picture
// replaces the placeholder and is cached; refused addresses, oversized,
// broken or redirected-away bodies and time-outs leave the placeholder; a
// view gone before the reply gets nothing; a server that sends without end
// is cut off after a bounded number of bytes and costs nothing afterwards;
// only a few loads run at once, the others wait their turn.

#include "app/platform/remote_image.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QUrl>
#include <QtEndian>
#include <ctime>
#include <memory>

#include "app/platform/picture_viewer.h"
#include "tests/app/platform/picture_server.h"
#include "tests/app/support/screen_fixture.h"

namespace qv::plat {
namespace {

using qv::test::PictureServer;

QColor centre(const QLabel* label) {
    const QImage shown = label->pixmap().toImage();
    return shown.isNull() ? QColor() : shown.pixelColor(shown.width() / 2, shown.height() / 2);
}

QImage solid(const QColor& c) {
    QImage i(20, 20, QImage::Format_RGB32);
    i.fill(c);
    return i;
}

// A PNG whose header announces width x height over a one-pixel body, its
// header checksum made right so that only the size is wrong.
// A whole 200 reply carrying a solid picture.
std::string picture_reply(const QColor& colour) {
    const std::string png = PictureServer::png(colour);
    return "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
           std::to_string(png.size()) + "\r\n\r\n" + png;
}

std::string png_announcing(uint32_t width, uint32_t height) {
    std::string png = PictureServer::png(Qt::green, 1, 1);
    const std::size_t ihdr = png.find("IHDR");
    qToBigEndian(width, png.data() + ihdr + 4);
    qToBigEndian(height, png.data() + ihdr + 8);
    uint32_t crc = 0xffffffffu;
    for (std::size_t i = ihdr; i < ihdr + 17; ++i) {
        crc ^= static_cast<unsigned char>(png[i]);
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
    }
    qToBigEndian(crc ^ 0xffffffffu, png.data() + ihdr + 17);
    return png;
}

class RemoteImageTest : public qv::test::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        clear_remote_image_cache();
    }
    void TearDown() override {
        clear_remote_image_cache();
        ScreenFixture::TearDown();
    }

    // Loads address and waits for the answer (null image on failure).
    std::optional<QImage> load(const QString& address) {
        auto got = std::make_shared<std::optional<QImage>>();
        QObject receiver;
        load_remote_image(address, &receiver, [got](const QImage& i) { *got = i; });
        if (!wait_until([&] { return got->has_value(); })) return std::nullopt;
        return *got;
    }

    PictureServer server;
};

TEST_F(RemoteImageTest, APictureReplacesThePlaceholderAndIsCachedByAddress) {
    server.serve("/a.png", PictureServer::png(QColor(0, 0, 255)));
    QLabel label;
    label.resize(64, 48);
    show_remote_image(&label, server.url("/a.png"), solid(Qt::red));
    EXPECT_EQ(centre(&label), QColor(Qt::red));  // the placeholder first
    EXPECT_FALSE(label.property("remoteImageLoaded").toBool());
    ASSERT_TRUE(wait_until([&] { return label.property("remoteImageLoaded").toBool(); }));
    EXPECT_EQ(centre(&label), QColor(0, 0, 255));
    EXPECT_EQ(label.pixmap().size(), QSize(64, 48));  // scaled to the view

    // A second view of the same address shows it from the cache, without a
    // request.
    QLabel again;
    again.resize(32, 24);
    show_remote_image(&again, server.url("/a.png"), solid(Qt::red));
    ASSERT_TRUE(wait_until([&] { return again.property("remoteImageLoaded").toBool(); }));
    EXPECT_EQ(centre(&again), QColor(0, 0, 255));
    EXPECT_EQ(server.hits("/a.png"), 1);
    // Shown again with the address it shows, a view keeps its picture and
    // asks for nothing.
    show_remote_image(&again, server.url("/a.png"), solid(Qt::red));
    EXPECT_TRUE(again.property("remoteImageLoaded").toBool());
    EXPECT_EQ(centre(&again), QColor(0, 0, 255));
}

TEST_F(RemoteImageTest, ARedirectToAnotherWebAddressIsFollowed) {
    server.serve("/b.png", PictureServer::png(QColor(0, 128, 0)));
    server.raw("/moved", "HTTP/1.1 302 Found\r\nLocation: " + server.url("/b.png").toStdString() +
                             "\r\nContent-Length: 0\r\n\r\n");
    const auto got = load(server.url("/moved"));
    ASSERT_TRUE(got.has_value());
    ASSERT_FALSE(got->isNull());
    EXPECT_EQ(got->pixelColor(0, 0), QColor(0, 128, 0));
}

TEST_F(RemoteImageTest, AChunkedPictureOrOneEndedByTheCloseLoads) {
    const std::string png = PictureServer::png(QColor(128, 0, 0));
    std::string chunked;
    for (std::size_t at = 0; at < png.size(); at += 7) {
        const std::string part = png.substr(at, 7);
        chunked += QByteArray::number(static_cast<int>(part.size()), 16).toStdString() +
                   ";ext=1\r\n" + part + "\r\n";
    }
    server.raw("/chunked.png",
               "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked + "0\r\n\r\n");
    server.serve("/until-close.png", png, "image/png", false);
    for (const char* path : {"/chunked.png", "/until-close.png"}) {
        SCOPED_TRACE(path);
        const auto got = load(server.url(path));
        ASSERT_TRUE(got.has_value());
        ASSERT_FALSE(got->isNull());
        EXPECT_EQ(got->pixelColor(0, 0), QColor(128, 0, 0));
    }
}

TEST_F(RemoteImageTest, ARedirectWithinTheServerIsFollowedInAnyForm) {
    server.serve("/c.png", PictureServer::png(QColor(0, 0, 128)));
    server.raw("/relative", "HTTP/1.1 301 Moved\r\nLocation: /c.png\r\nContent-Length: 0\r\n\r\n");
    server.raw("/chain",
               "HTTP/1.1 307 Again\r\nLocation: " + server.url("/relative").toStdString() +
                   "\r\nContent-Length: 0\r\n\r\n");
    for (const char* path : {"/relative", "/chain"}) {
        SCOPED_TRACE(path);
        clear_remote_image_cache();
        const auto got = load(server.url(path));
        ASSERT_TRUE(got.has_value());
        ASSERT_FALSE(got->isNull());
        EXPECT_EQ(got->pixelColor(0, 0), QColor(0, 0, 128));
    }
}

TEST_F(RemoteImageTest, ARedirectToAnotherHostOrPortIsRefusedUnfetched) {
    // Both targets would answer with a picture: only the rule refuses them.
    PictureServer other;
    other.serve("/lan.png", PictureServer::png(Qt::blue));
    server.serve("/lan.png", PictureServer::png(Qt::blue));
    const std::string by_name =
        QStringLiteral("http://localhost:%1/lan.png").arg(server.port()).toStdString();
    server.raw("/to-other-port",
               "HTTP/1.1 302 Found\r\nLocation: " + other.url("/lan.png").toStdString() +
                   "\r\nContent-Length: 0\r\n\r\n");
    server.raw("/to-other-host",
               "HTTP/1.1 302 Found\r\nLocation: " + by_name + "\r\nContent-Length: 0\r\n\r\n");
    for (const char* path : {"/to-other-port", "/to-other-host"}) {
        SCOPED_TRACE(path);
        const auto got = load(server.url(path));
        ASSERT_TRUE(got.has_value());
        EXPECT_TRUE(got->isNull());
        EXPECT_EQ(server.hits(path), 1);
    }
    EXPECT_EQ(other.total_hits(), 0);
    EXPECT_EQ(server.hits("/lan.png"), 0);
}

// CPU time of the whole process (every thread), in seconds.
double process_cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

TEST_F(RemoteImageTest, AnEndlessHeaderIsRefusedAndItsConnectionClosed) {
    clock();  // a time-out, if it comes to one, runs on the virtual clock
    server.endless("/endless-header.png", "HTTP/1.1 200 OK\r\nX-Filler: ", std::string(4096, 'a'));
    auto got = std::make_shared<std::optional<QImage>>();
    QObject receiver;
    load_remote_image(server.url("/endless-header.png"), &receiver,
                      [got](const QImage& i) { *got = i; });
    // Refused as soon as the header passes its cap, not at the time-out.
    EXPECT_TRUE(wait_until([&] { return got->has_value(); }));
    clock().advance(k_remote_image_timeout + std::chrono::seconds(1));
    ASSERT_TRUE(wait_until([&] { return got->has_value(); }));
    EXPECT_TRUE((*got)->isNull());
    // The connection is gone: the server's sending fails, and nothing in
    // this process still works on it. An idle process uses next to no CPU
    // in three seconds; one still reading (or sending) uses about three.
    EXPECT_TRUE(wait_until([&] { return server.closed_by_client("/endless-header.png"); }));
    const double before = process_cpu_seconds();
    wait_until([] { return false; }, 3000);
    EXPECT_LT(process_cpu_seconds() - before, 1.0);
}

TEST_F(RemoteImageTest, AFastEndlessChunkedBodyIsCutOffNearTheCap) {
    clock();
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
    server.endless("/endless-body.png",
                   "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nTransfer-Encoding: "
                   "chunked\r\n\r\n",
                   chunk);
    auto got = std::make_shared<std::optional<QImage>>();
    QObject receiver;
    load_remote_image(server.url("/endless-body.png"), &receiver,
                      [got](const QImage& i) { *got = i; });
    EXPECT_TRUE(wait_until([&] { return got->has_value(); }));
    clock().advance(k_remote_image_timeout + std::chrono::seconds(1));
    ASSERT_TRUE(wait_until([&] { return got->has_value(); }));
    EXPECT_TRUE((*got)->isNull());
    EXPECT_TRUE(wait_until([&] { return server.closed_by_client("/endless-body.png"); }));
    // What was read is the cap and a buffer; what the server got out
    // beyond that sits in the kernel's socket buffers (a few MiB each way).
    EXPECT_LT(server.sent("/endless-body.png"), k_remote_image_max_bytes + 32 * 1024 * 1024);
}

TEST_F(RemoteImageTest, UnsafeOrBrokenPicturesLeaveThePlaceholder) {
    // Every refused body would decode: a real picture in a local file, and
    // a real picture padded past the cap (readers stop at its end).
    const QString local = home() + "/local.png";
    {
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(PictureServer::png(Qt::blue)));
    }
    const QString local_url = QUrl::fromLocalFile(local).toString();
    const std::string over_cap =
        PictureServer::png(Qt::blue) +
        std::string(static_cast<std::size_t>(k_remote_image_max_bytes), '\0');
    server.serve("/text", "hello, no picture here", "text/plain");
    server.serve("/over-cap", over_cap);
    server.serve("/over-cap-unannounced", over_cap, "image/png", false);
    server.serve("/huge", png_announcing(60000, 60000));
    server.serve("/svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>",
                 "image/svg+xml");
    server.raw("/to-file", "HTTP/1.1 302 Found\r\nLocation: " + local_url.toStdString() +
                               "\r\nContent-Length: 0\r\n\r\n");
    server.raw("/status", "HTTP/1.1 500 Oops\r\nContent-Length: 3\r\n\r\nbad");
    // Framing that could be read two ways is not read at all.
    const std::string png = PictureServer::png(Qt::blue);
    const std::string length = std::to_string(png.size());
    server.raw("/two-lengths", "HTTP/1.1 200 OK\r\nContent-Length: " + length +
                                   "\r\nContent-Length: 1\r\n\r\n" + png);
    server.raw("/bad-chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n" + png);
    server.raw("/gzip-framing", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n" + png);
    server.raw("/folded",
               "HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\n continued\r\n\r\n" + png);
    struct Case {
        QString address;
        bool reaches_server;
    };
    const Case cases[] = {
        {local_url, false},
        {QStringLiteral("ftp://127.0.0.1:%1/a.png").arg(server.port()), false},
        {QStringLiteral("/relative/a.png"), false},
        {QStringLiteral("http:///a.png"), false},
        {QString(), false},
        {server.url("/text"), true},
        {server.url("/over-cap"), true},
        {server.url("/over-cap-unannounced"), true},
        {server.url("/huge"), true},
        {server.url("/svg"), true},
        {server.url("/to-file"), true},
        {server.url("/status"), true},
        {server.url("/two-lengths"), true},
        {server.url("/bad-chunk"), true},
        {server.url("/gzip-framing"), true},
        {server.url("/folded"), true},
        {server.url("/missing.png"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        const int before = server.total_hits();
        QLabel label;
        label.resize(64, 48);
        show_remote_image(&label, c.address, solid(Qt::red));
        const auto got = load(c.address);  // the same address, to learn the outcome
        ASSERT_TRUE(got.has_value());
        EXPECT_TRUE(got->isNull());
        EXPECT_FALSE(label.property("remoteImageLoaded").toBool());
        EXPECT_EQ(centre(&label), QColor(Qt::red));
        EXPECT_EQ(server.total_hits() > before, c.reaches_server);
        EXPECT_FALSE(remote_image_cached(c.address));
    }
}

// Whoever asked for a running load goes before its reply: the load gives
// its place up at once (its connection closed), the next waiting load takes
// it, and nobody is answered.
TEST_F(RemoteImageTest, ALoadNobodyWantsGivesUpItsPlaceAtOnce) {
    clock();  // no time-out frees a place here
    constexpr int running = k_remote_image_max_running;
    enum class Gone { LabelDeleted, LabelShowsAnother, ReceiverDeleted, ViewerClosed, All };
    const std::pair<Gone, const char*> cases[] = {
        {Gone::LabelDeleted, "label deleted"},
        {Gone::LabelShowsAnother, "label shows another picture"},
        {Gone::ReceiverDeleted, "receiver deleted"},
        {Gone::ViewerClosed, "full-screen picture closed"},
        {Gone::All, "a label and a receiver of one address deleted"},
    };
    QWidget host;
    host.resize(200, 150);
    int round = 0;
    for (const auto& [gone, what] : cases) {
        SCOPED_TRACE(what);
        clear_remote_image_cache();
        const std::string tag = std::to_string(round++);
        const std::string wanted_path = "/wanted-" + tag + ".png";
        server.raw(wanted_path, picture_reply(Qt::blue), PictureServer::Mode::Held);
        // The first place is the one whose requester goes; the others stay
        // taken by held loads.
        bool delivered = false;
        QPointer<QLabel> label(new QLabel);
        QPointer<QObject> receiver(new QObject);
        QPointer<PictureViewer> viewer;
        if (gone == Gone::ViewerClosed)
            viewer = PictureViewer::open(&host, QImage(), server.url(wanted_path));
        else if (gone == Gone::ReceiverDeleted)
            load_remote_image(server.url(wanted_path), receiver,
                              [&](const QImage&) { delivered = true; });
        else
            show_remote_image(label, server.url(wanted_path), solid(Qt::red));
        if (gone == Gone::All)
            load_remote_image(server.url(wanted_path), receiver,
                              [&](const QImage&) { delivered = true; });
        ASSERT_TRUE(wait_until([&] { return server.held_waiting().size() == 1; }));
        std::vector<std::string> others;
        QObject others_receiver;
        for (int i = 1; i < running; ++i) {
            others.push_back("/other-" + tag + "-" + std::to_string(i) + ".png");
            server.raw(others.back(), picture_reply(Qt::blue), PictureServer::Mode::Held);
            load_remote_image(server.url(others.back()), &others_receiver, [](const QImage&) {});
        }
        const std::string next = "/next-" + tag + ".png";
        server.serve(next, PictureServer::png(Qt::green));
        auto next_got = std::make_shared<std::optional<QImage>>();
        load_remote_image(server.url(next), &others_receiver,
                          [next_got](const QImage& i) { *next_got = i; });
        ASSERT_TRUE(
            wait_until([&] { return server.held_waiting().size() == std::size_t{running}; }));
        EXPECT_EQ(server.hits(next), 0);

        switch (gone) {
            case Gone::LabelDeleted:
                delete label;
                break;
            case Gone::LabelShowsAnother:
                show_remote_image(label, server.url(next), solid(Qt::red));
                break;
            case Gone::ReceiverDeleted:
                delete receiver;
                break;
            case Gone::ViewerClosed:
                viewer->dismiss();
                break;
            case Gone::All:
                delete label;
                delete receiver;
                break;
        }
        ASSERT_TRUE(wait_until([&] { return server.closed_by_client(wanted_path); }));
        ASSERT_TRUE(wait_until([&] { return next_got->has_value(); }));
        EXPECT_FALSE((*next_got)->isNull());
        EXPECT_EQ(server.hits(next), 1);
        if (gone == Gone::LabelShowsAnother)
            EXPECT_TRUE(wait_until([&] { return label->property("remoteImageLoaded").toBool(); }));
        EXPECT_FALSE(delivered);
        EXPECT_FALSE(remote_image_cached(server.url(wanted_path)));
        EXPECT_EQ(server.hits(wanted_path), 1);

        for (const std::string& p : others) server.release(p);
        ASSERT_TRUE(wait_until([&] { return server.in_service() == 0; }));
        delete label;
        delete receiver;
    }
}

// A free place goes to the full-screen picture first, then to a picture on
// screen, and only then to the others, each kind in the order asked.
TEST_F(RemoteImageTest, AFreePlaceGoesToTheFullScreenPictureThenToPicturesOnScreen) {
    clock();
    constexpr int running = k_remote_image_max_running;
    QObject receiver;
    for (int i = 0; i < running; ++i) {
        const std::string path = "/busy-" + std::to_string(i) + ".png";
        server.raw(path, picture_reply(Qt::blue), PictureServer::Mode::Held);
        load_remote_image(server.url(path), &receiver, [](const QImage&) {});
    }
    ASSERT_TRUE(wait_until([&] { return server.held_waiting().size() == std::size_t{running}; }));
    for (const char* path : {"/hidden.png", "/in-order.png", "/shown.png", "/full.png"})
        server.raw(path, picture_reply(Qt::green), PictureServer::Mode::Held);
    // Asked in this order: a view nobody sees, a plain load, a view on
    // screen, then the full-screen picture.
    QLabel hidden;
    hidden.resize(32, 24);
    show_remote_image(&hidden, server.url("/hidden.png"), solid(Qt::red));
    load_remote_image(server.url("/in-order.png"), &receiver, [](const QImage&) {});
    QWidget window;
    window.resize(240, 200);
    auto* shown = new QLabel(&window);
    shown->setGeometry(0, 0, 64, 48);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    show_remote_image(shown, server.url("/shown.png"), solid(Qt::red));
    // The full-screen picture over a host of its own, so the view on screen
    // stays uncovered.
    QWidget viewer_host;
    QPointer<PictureViewer> viewer =
        PictureViewer::open(&viewer_host, QImage(), server.url("/full.png"));

    const std::vector<std::string> expected = {"/full.png", "/shown.png", "/hidden.png",
                                               "/in-order.png"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        server.release(server.held_waiting().front());
        ASSERT_TRUE(wait_until([&] { return server.held_order().size() == running + i + 1; }));
        EXPECT_EQ(server.held_order().back(), expected[i]);
    }
    for (const std::string& p : server.held_order()) server.release(p);
    EXPECT_TRUE(wait_until([&] { return viewer && viewer->fullPictureShown(); }));
    EXPECT_TRUE(wait_until([&] { return shown->property("remoteImageLoaded").toBool(); }));
}

TEST_F(RemoteImageTest, ALoadThatNeverEndsIsGivenUpAtTheTimeOut) {
    server.raw("/silent.png", "", PictureServer::Mode::Silent);
    clock();  // the time-out runs on the virtual clock
    auto got = std::make_shared<std::optional<QImage>>();
    QObject receiver;
    load_remote_image(server.url("/silent.png"), &receiver, [got](const QImage& i) { *got = i; });
    ASSERT_TRUE(wait_until([&] { return server.hits("/silent.png") == 1; }));
    clock().advance(k_remote_image_timeout - std::chrono::seconds(1));
    wait_until([] { return false; }, 200);
    EXPECT_FALSE(got->has_value());
    clock().advance(std::chrono::seconds(2));
    ASSERT_TRUE(wait_until([&] { return got->has_value(); }));
    EXPECT_TRUE((*got)->isNull());
}

TEST_F(RemoteImageTest, AFewLoadsRunAtOnceAndTheOthersWaitTheirTurn) {
    constexpr int running = k_remote_image_max_running;
    server.serve("/cached.png", PictureServer::png(Qt::green));
    ASSERT_TRUE(load(server.url("/cached.png")).has_value());
    server.serve("/instead.png", PictureServer::png(Qt::yellow));
    // Pictures held by the server until the test lets them go: the first
    // `running` take every place, the next four wait.
    std::vector<std::string> paths;
    for (int i = 0; i < running + 4; ++i) {
        paths.push_back("/held-" + std::to_string(i) + ".png");
        server.raw(paths.back(), picture_reply(Qt::blue), PictureServer::Mode::Held);
    }
    const int superseded = running, label_gone = running + 1, receiver_gone = running + 2,
              last = running + 3;
    std::vector<std::unique_ptr<QLabel>> labels;
    auto receiver = std::make_unique<QObject>();
    for (int i = 0; i < static_cast<int>(paths.size()); ++i) {
        labels.push_back(std::make_unique<QLabel>());
        labels.back()->resize(32, 24);
        if (i == receiver_gone)
            load_remote_image(server.url(paths[i]), receiver.get(), [](const QImage&) {});
        else
            show_remote_image(labels.back().get(), server.url(paths[i]), solid(Qt::red));
    }
    ASSERT_TRUE(wait_until([&] { return server.held_waiting().size() == std::size_t{running}; }));

    // A picture in the cache shows while every place is taken.
    QLabel cached;
    show_remote_image(&cached, server.url("/cached.png"), solid(Qt::red));
    ASSERT_TRUE(wait_until([&] { return cached.property("remoteImageLoaded").toBool(); }));
    EXPECT_EQ(server.held_waiting().size(), std::size_t{running});
    EXPECT_EQ(server.hits("/cached.png"), 1);
    // Before their turn: one label asks for another picture, one label and
    // one receiver go.
    show_remote_image(labels[superseded].get(), server.url("/instead.png"), solid(Qt::red));
    labels[label_gone].reset();
    receiver.reset();

    // One place frees: the oldest load still wanted takes it, the three
    // nobody wants are dropped unfetched, and the newest keeps waiting.
    server.release(server.held_waiting().front());
    ASSERT_TRUE(wait_until([&] { return server.hits(paths[last]) == 1; }));
    EXPECT_EQ(server.hits("/instead.png"), 0);
    for (int i : {superseded, label_gone, receiver_gone}) EXPECT_EQ(server.hits(paths[i]), 0) << i;

    for (const std::string& p : paths) server.release(p);
    auto loaded = [&](int i) { return labels[i]->property("remoteImageLoaded").toBool(); };
    ASSERT_TRUE(wait_until([&] {
        for (int i = 0; i < static_cast<int>(labels.size()); ++i)
            if (labels[i] && i != superseded && i != receiver_gone && !loaded(i)) return false;
        return loaded(superseded);
    }));
    EXPECT_EQ(centre(labels[superseded].get()), QColor(Qt::yellow));
    EXPECT_EQ(centre(labels[last].get()), QColor(Qt::blue));
    for (int i : {superseded, label_gone, receiver_gone}) EXPECT_EQ(server.hits(paths[i]), 0) << i;
    EXPECT_EQ(server.peak_in_service(), running);
}

TEST_F(RemoteImageTest, AWaitingLoadsTimeOutCountsFromItsStart) {
    clock();  // the time-outs run on the virtual clock
    constexpr int running = k_remote_image_max_running;
    std::vector<std::shared_ptr<std::optional<QImage>>> silent;
    QObject receiver;
    for (int i = 0; i < running; ++i) {
        const std::string path = "/silent-" + std::to_string(i) + ".png";
        server.raw(path, "", PictureServer::Mode::Silent);
        silent.push_back(std::make_shared<std::optional<QImage>>());
        load_remote_image(server.url(path), &receiver,
                          [got = silent.back()](const QImage& i) { *got = i; });
    }
    server.serve("/late.png", PictureServer::png(Qt::blue));
    auto late = std::make_shared<std::optional<QImage>>();
    load_remote_image(server.url("/late.png"), &receiver, [late](const QImage& i) { *late = i; });
    ASSERT_TRUE(wait_until([&] { return server.in_service() == running; }));
    EXPECT_EQ(server.hits("/late.png"), 0);

    // The running loads time out; the waiting one only starts then, with a
    // time of its own, and its picture arrives.
    clock().advance(k_remote_image_timeout + std::chrono::seconds(1));
    ASSERT_TRUE(wait_until([&] { return late->has_value(); }));
    for (const auto& got : silent) {
        ASSERT_TRUE(got->has_value());
        EXPECT_TRUE((*got)->isNull());
    }
    ASSERT_FALSE((*late)->isNull());
    EXPECT_EQ((*late)->pixelColor(0, 0), QColor(Qt::blue));
}

}  // namespace
}  // namespace qv::plat
