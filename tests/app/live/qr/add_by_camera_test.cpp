// Adding by scanned code from live video under Xvfb: clips made at test
// time (qrencode and ffmpeg) are played by Qt Multimedia into the same
// video sink the camera fills, and the screen reads, previews, beeps and
// binds from those frames as it does from a camera.

#include <QImage>
#include <QSet>

#include "app/live/qr/video_preview.h"
#include "tests/app/live/qr/add_by_code_fixture.h"
#include "tests/app/live/qr/video_clips.h"

namespace {

using namespace qv::test;

class AddByCameraTest : public AddByCodeFixture {
protected:
    void SetUp() override {
        AddByCodeFixture::SetUp();
        log_ = std::make_shared<FeedLog>();
    }

    qv::qr::VideoPreview* preview() const { return find<qv::qr::VideoPreview>("videoPreview"); }
    // Scanning has stopped and nothing of the capture is left running.
    bool capture_gone() const {
        return log_->started > 0 && log_->stopped == log_->started &&
               log_->destroyed == log_->started && preview() == nullptr;
    }

    std::shared_ptr<FeedLog> log_;
};

TEST_F(AddByCameraTest, ACodeOnVideoIsReadWithABeepAndTheCameraIsBoundUnderTheNameTyped) {
    use_clip(code_clip(home(), "NEWCAMERA0003:KEY0000003"), log_);
    auto* s = show(new QVAddDevbyCode);
    ASSERT_NE(s->audioPlayer(), nullptr) << "the beep is not in the application's resources";
    ASSERT_TRUE(click("btnStartScan"));
    EXPECT_TRUE(s->isReading());
    EXPECT_EQ(text("btnStartScan"), "停止扫描");
    ASSERT_TRUE(
        wait_until([&] { return s->beeps() > 0 || !log_->error.isEmpty(); }, k_first_frames_ms))
        << "no code was read from the video";
    ASSERT_EQ(log_->error, "");
    EXPECT_EQ(text("labelSN"), "NEWCAMERA0003");
    EXPECT_EQ(text("labelKEY"), "KEY0000003");
    EXPECT_TRUE(visible("btnAddDev"));
    EXPECT_FALSE(visible("btnStartScan"));
    EXPECT_FALSE(s->isReading());
    EXPECT_TRUE(wait_until([&] { return capture_gone(); })) << "the capture outlived the read";
    EXPECT_TRUE(wait_until([&] { return heard(); })) << "no beep";
    EXPECT_EQ(s->beeps(), 1);

    ASSERT_TRUE(type("textName", " Front door "));
    ASSERT_TRUE(click("btnAddDev"));
    ASSERT_TRUE(wait_until([&] { return text("alert_message") == "添加成功"; }));
    EXPECT_EQ(sdk_double().last("sdk_server_bind_device")->args.at(1), "NEWCAMERA0003");
    EXPECT_EQ(sdk_double().last("sdk_server_bind_device")->args.at(2), "KEY0000003");
    EXPECT_EQ(sdk_double().last("sdk_server_rename_device")->args.at(2), "Front door");
    EXPECT_EQ(sdk_double().count("sdk_server_bind_device"), 1);
}

TEST_F(AddByCameraTest, ThePreviewShowsTheVideoAndStoppingOrLeavingEndsTheCapture) {
    use_clip(pattern_clip(home()), log_);
    show(new qv::plat::Screen);
    auto* s = new QVAddDevbyCode;
    nav()->push(s, false);
    ASSERT_TRUE(click("btnStartScan"));
    ASSERT_TRUE(wait_until([&] { return preview() && preview()->drawn() >= 3; }, k_first_frames_ms))
        << log_->error.toStdString();
    // The pattern's colour bars, not a blank area, fill the preview frame.
    auto* area = find<QLabel>("resultImage");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(preview()->parentWidget(), area);
    EXPECT_GE(preview()->width(), area->width() - 8);
    const QImage shown = screenshot(home() + "/preview.png", preview()).toImage();
    QSet<QRgb> colours;
    for (int x = 0; x < shown.width(); x += 4) colours.insert(shown.pixel(x, shown.height() / 3));
    EXPECT_GE(colours.size(), 6) << "the preview shows no picture";

    // The stop button.
    ASSERT_TRUE(click("btnStartScan"));
    EXPECT_EQ(text("btnStartScan"), "开始扫描");
    EXPECT_FALSE(s->isReading());
    EXPECT_TRUE(capture_gone());

    // Another screen over this one.
    ASSERT_TRUE(click("btnStartScan"));
    ASSERT_TRUE(wait_until([&] { return preview() && preview()->frames() >= 3; }));
    nav()->push(new qv::plat::Screen, false);
    EXPECT_FALSE(s->isReading());
    EXPECT_EQ(text("btnStartScan"), "开始扫描");
    EXPECT_TRUE(capture_gone());

    // Back to it, scanning again, and back out of it while frames are read.
    ASSERT_TRUE(click("nav_back"));
    ASSERT_TRUE(click("btnStartScan"));
    ASSERT_TRUE(wait_until([&] { return preview() && preview()->frames() >= 5; }));
    QPointer<QVAddDevbyCode> left(s);
    ASSERT_TRUE(click("nav_back"));
    EXPECT_TRUE(capture_gone());
    EXPECT_TRUE(wait_until([&] { return left.isNull(); }));

    // The window closed while scanning: the screen goes with its capture.
    nav()->push(new QVAddDevbyCode, false);
    ASSERT_TRUE(click("btnStartScan"));
    ASSERT_TRUE(wait_until([&] { return preview() && preview()->frames() >= 5; }));
    delete window();
    EXPECT_TRUE(capture_gone());
    EXPECT_EQ(log_->started, 4);
    EXPECT_EQ(find_all<QVAddDevbyCode>("QVAddDevbyCode").size(), 0);
}

TEST_F(AddByCameraTest, ACameraThatFailsAfterStartingEndsTheScanAndTheScreenSaysSo) {
    // The player cannot open its clip, as a camera unplugged or taken by
    // another program right after it started.
    use_clip(home() + "/no-such-clip.avi", log_);
    auto* s = show(new QVAddDevbyCode);
    ASSERT_TRUE(click("btnStartScan"));
    EXPECT_TRUE(wait_for_toast("无法打开摄像头", k_first_frames_ms));
    EXPECT_NE(log_->error, "");
    EXPECT_FALSE(s->isReading());
    EXPECT_EQ(text("btnStartScan"), "开始扫描");
    EXPECT_TRUE(capture_gone());
    EXPECT_TRUE(visible("btnStartScan"));
}

}  // namespace
