// A decoded picture becomes an image with its colours: solid red, green and
// blue frames encoded here, decoded and converted by the real SDK, then
// moved one byte on and converted as snapshots are. And where no OpenGL
// context can be made (this test runs on Qt's offscreen platform), a live
// view of the simulated camera still shows its pictures as they move.

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <QDir>
#include <QOpenGLWidget>
#include <algorithm>

#include "app/live/player/PaintingView.h"
#include "app/live/player/QVPlayerViewController.h"
#include "app/live/player/picture_image.h"
#include "app/live/player/player_engine.h"
#include "app/platform/picture_fit.h"
#include "app/platform/screen.h"
#include "clip_pictures.h"
#include "device_proxy/support/h264_file.h"
#include "net/support/device_peer.h"
#include "sdk/sdk.h"
#include "tests/app/support/screen_fixture_base.h"

using namespace qv::player;
using qv::test::clip_picture;
using qv::test::mean_difference;

namespace {

constexpr int k_side = 64;

// One key frame of a solid colour (BT.601 limited range), Annex B; empty
// when there is no libx264 encoder.
std::vector<uint8_t> solid_frame(uint8_t y, uint8_t u, uint8_t v) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) return {};
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = k_side;
    c->height = k_side;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, 25};
    c->gop_size = 1;
    c->max_b_frames = 0;
    c->thread_count = 1;
    av_opt_set(c->priv_data, "preset", "ultrafast", 0);
    av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    std::vector<uint8_t> out;
    if (avcodec_open2(c, codec, nullptr) == 0) {
        AVFrame* f = av_frame_alloc();
        f->format = c->pix_fmt;
        f->width = k_side;
        f->height = k_side;
        av_frame_get_buffer(f, 0);
        for (int row = 0; row < k_side; ++row)
            std::memset(f->data[0] + row * f->linesize[0], y, k_side);
        for (int row = 0; row < k_side / 2; ++row) {
            std::memset(f->data[1] + row * f->linesize[1], u, k_side / 2);
            std::memset(f->data[2] + row * f->linesize[2], v, k_side / 2);
        }
        avcodec_send_frame(c, f);
        avcodec_send_frame(c, nullptr);
        AVPacket* p = av_packet_alloc();
        while (avcodec_receive_packet(c, p) >= 0) {
            out.insert(out.end(), p->data, p->data + p->size);
            av_packet_unref(p);
        }
        av_packet_free(&p);
        av_frame_free(&f);
    }
    avcodec_free_context(&c);
    return out;
}

}  // namespace

TEST(PictureColour, DecodedSolidColoursKeepTheirColourInTheImage) {
    ASSERT_EQ(sdk_init(), SDK_OK);
    struct {
        const char* name;
        uint8_t y, u, v;
        int r, g, b;
    } colours[] = {{"red", 81, 90, 240, 255, 0, 0},
                   {"green", 145, 54, 34, 0, 255, 0},
                   {"blue", 41, 240, 110, 0, 0, 255}};
    for (const auto& c : colours) {
        const std::vector<uint8_t> frame = solid_frame(c.y, c.u, c.v);
        ASSERT_FALSE(frame.empty()) << "no H.264 encoder";
        sdk_decoder_handle decoder = nullptr;
        ASSERT_EQ(sdk_video_decoder_open(1, &decoder), SDK_OK);
        sdk_yuv_handle picture = nullptr;
        ASSERT_EQ(sdk_video_decoder_decode(decoder, frame.data(), static_cast<int>(frame.size()),
                                           &picture),
                  SDK_OK)
            << c.name;
        const QImage image = image_from_picture(picture);
        sdk_yuv_release(picture);
        sdk_video_decoder_close(decoder);
        ASSERT_EQ(image.size(), QSize(k_side, k_side)) << c.name;
        for (QPoint p :
             {QPoint(0, 0), QPoint(k_side / 2, k_side / 2), QPoint(k_side - 1, k_side - 1)}) {
            const QRgb px = image.pixel(p);
            EXPECT_NEAR(qRed(px), c.r, 24) << c.name;
            EXPECT_NEAR(qGreen(px), c.g, 24) << c.name;
            EXPECT_NEAR(qBlue(px), c.b, 24) << c.name;
        }
    }
}

namespace {

// The simulated camera's clip: its pattern moves in every frame.
constexpr int k_clip_frames = 12;
constexpr int k_clip_width = 160;
constexpr int k_clip_height = 120;

class LiveViewWithoutOpenGl : public qv::test::ScreenFixtureBase {
protected:
    void SetUp() override {
        ScreenFixtureBase::SetUp();
        ASSERT_EQ(sdk_init(), SDK_OK);
        ASSERT_TRUE(clip_.make(k_clip_frames, k_clip_frames, k_clip_width, k_clip_height));
    }

    // The picture area of the drawing view, read back from the widget at the
    // clip's own size.
    QImage picture_shown(qv::player::PaintingView* view) {
        const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect area =
            qv::plat::fitted_picture_rect(shot.width(), shot.height(), k_clip_width, k_clip_height);
        if (area.isEmpty()) return {};
        return shot.copy(area)
            .scaled(k_clip_width, k_clip_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32);
    }

    session_test::h264_file clip_;
};

}  // namespace

// The camera sends three frames, then six more on request: the picture
// read back after each batch is the camera's last one, in its colours (not
// black), and it has moved.
TEST_F(LiveViewWithoutOpenGl, ShowsTheCamerasMovingPictures) {
    session_test::device_peer camera({"--proto", "2", "--user", "guest", "--password", "",
                                      "--video-file", clip_.path(), "--frames", "3"});
    ASSERT_TRUE(camera.started()) << camera.error();
    show(new qv::plat::Screen, {900, 560});
    qv::player::player_environment env;
    env.local_video_dir = [this] { return home() + "/LocalVideoFile"; };
    QDir().mkpath(home() + "/LocalVideoFile");
    auto* player = new qv::player::QVPlayerViewController(env);
    const qv::player::lan_device_entry entry{"SIM0001", "127.0.0.1", QString::number(camera.port()),
                                             "门口",    1,           ""};
    player->setVideoByLanArray(entry);
    player->setLanTotalArray({entry});
    player->setChannelID(0);
    nav()->push(player, false);
    qv::player::PaintingView* view = player->paintView();
    // Drawn without OpenGL: no context can be made here.
    EXPECT_EQ(view->findChild<QOpenGLWidget*>(), nullptr);

    ASSERT_TRUE(wait_until([&] { return view->pictures() >= 3; }));
    const QImage first = picture_shown(view);
    ASSERT_FALSE(first.isNull());
    QImage blank(first.size(), QImage::Format_RGB32);
    blank.fill(Qt::black);
    EXPECT_GT(mean_difference(first, blank), 20.0) << "the first picture is black";
    EXPECT_LT(mean_difference(first, clip_picture(clip_, 2)), 20.0);

    ASSERT_TRUE(camera.send_line("video 6"));
    ASSERT_TRUE(wait_until([&] { return view->pictures() >= 9; }));
    const QImage later = picture_shown(view);
    ASSERT_EQ(later.size(), first.size());
    EXPECT_GT(mean_difference(later, blank), 20.0) << "the later picture is black";
    EXPECT_LT(mean_difference(later, clip_picture(clip_, 8)), 20.0);
    EXPECT_GT(mean_difference(later, first), 5.0) << "the picture did not move";

    std::weak_ptr<qv::player::player_engine> engine = player->engine().shared_from_this();
    nav()->pop(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(wait_until([&] { return engine.expired(); }));
}
