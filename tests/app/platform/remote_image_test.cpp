// The remote picture loader against a loopback HTTP server: a picture
// replaces the placeholder and is cached; refused addresses, oversized,
// broken or redirected-away bodies and time-outs leave the placeholder; a
// view gone before the reply gets nothing.

#include "app/platform/remote_image.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <QtEndian>
#include <memory>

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

    // A second view of the same address shows it at once, without a request.
    QLabel again;
    again.resize(32, 24);
    show_remote_image(&again, server.url("/a.png"), solid(Qt::red));
    EXPECT_TRUE(again.property("remoteImageLoaded").toBool());
    EXPECT_EQ(centre(&again), QColor(0, 0, 255));
    EXPECT_EQ(server.hits("/a.png"), 1);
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
        EXPECT_FALSE(cached_remote_image(c.address).has_value());
    }
}

TEST_F(RemoteImageTest, AViewGoneBeforeTheReplyGetsNothing) {
    server.serve("/held.png", PictureServer::png(Qt::blue));  // bytes for the held route
    server.raw("/held.png",
               "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                   std::to_string(PictureServer::png(Qt::blue).size()) + "\r\n\r\n" +
                   PictureServer::png(Qt::blue),
               PictureServer::Mode::Held);
    bool delivered = false;
    auto* receiver = new QObject;
    load_remote_image(server.url("/held.png"), receiver, [&](const QImage&) { delivered = true; });
    QPointer<QLabel> label(new QLabel);
    show_remote_image(label, server.url("/held.png"), solid(Qt::red));
    ASSERT_TRUE(wait_until([&] { return server.hits("/held.png") == 1; }));
    delete receiver;
    delete label;
    server.release("/held.png");
    ASSERT_TRUE(
        wait_until([&] { return cached_remote_image(server.url("/held.png")).has_value(); }));
    wait_until([] { return false; }, 200);  // anything queued behind the reply runs
    EXPECT_FALSE(delivered);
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

}  // namespace
}  // namespace qv::plat
