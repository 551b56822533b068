// Adding cameras through the real SDK against the simulated platform: by
// serial number, by a code read with zbar from a picture or from the frames
// of a video in place of the camera, and by the
// sound-wave set-up with the simulated camera answering the LAN search
// inside a network namespace of the test's own. Each binds exactly once.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <string>

#include "app/live/add device wifi/QVAddDevbyAudioController.h"
#include "app/live/add device wifi/wave_output.h"
#include "app/live/adddevice/QVAddDevbySN.h"
#include "app/live/qr/QVAddDevbyCode.h"
#include "app/live/qr/qr_capture.h"
#include "app/live/tree/tree_session.h"
#include "app/platform/navigation_controller.h"
#include "lansearch/support/lan_netns.h"
#include "lansearch/support/responder.h"
#include "sdk/sdk.h"
#include "server/websvc_support/platform.h"
#include "tests/app/live/qr/video_clips.h"
#include "tests/app/support/app_session.h"
#include "tests/app/support/screen_fixture_base.h"
#include "tests/peers/common/platform_state.h"

namespace {

const bool g_entered = [] {
    lan_test::lan_netns_env env;
    env.SetUp();
    return true;
}();

class AddDeviceEndToEnd : public qv::test::ScreenFixtureBase {
protected:
    void SetUp() override {
        ScreenFixtureBase::SetUp();
        ASSERT_TRUE(platform_.started()) << platform_.error();
        fixture_ = platform::default_fixture();
        const std::string spare =
            R"("bindable": [{"SN": "SN0100", "pass": "bindme", "Name": "Spare"}])";
        fixture_.replace(
            fixture_.find(spare), spare.size(),
            R"("bindable": [{"SN": "NEWCAMERA0002", "pass": "typedkey", "Name": "Spare"},
                                        {"SN": "NEWCAMERA0001", "pass": "KEY0000001", "Name": "Spare"},
                                        {"SN": "QV0123456789A", "pass": "K1234", "Name": "Spare"}])");
        ASSERT_EQ(platform_.control("fixture " + fixture_), "ok");
        ASSERT_EQ(sdk_init(), 0);
        app_ = std::make_unique<qv::test::AppSession>();
        app_->setPlatform("127.0.0.1", platform_.port());
        ASSERT_TRUE(app_->signIn());
        // The sound goes nowhere: the test is about the binding.
        qv::wifi::set_wave_output_factory(qv::wifi::silent_wave_output);
        show(new qv::plat::Screen, {400, 700});
    }
    void TearDown() override {
        ScreenFixtureBase::TearDown();
        app_.reset();
        qv::qr::set_capture_source_factory(nullptr);
        qv::wifi::set_wave_output_factory(nullptr);
    }
    // Requests of that operation (whose body holds the text, when given).
    int requests(const std::string& op, const std::string& text = "") const {
        int n = 0;
        for (const auto& r : platform_.requests())
            if (r.op == op && r.body().find(text) != std::string::npos) ++n;
        return n;
    }
    int binds(const std::string& sn) const { return requests("BindDevice", sn); }
    // The platform loses every session and keeps its account, as after a
    // restart.
    bool forgetSessions() { return platform_.control("fixture " + fixture_) == "ok"; }
    bool in_account(const char* sn) {
        qv::tree::tree_session().updateGroupOrDeviceData();
        return qv::tree::tree_session().hasSerialNumber(sn);
    }

    websvc_test::platform platform_;
    std::string fixture_;
    std::unique_ptr<qv::test::AppSession> app_;
};

TEST_F(AddDeviceEndToEnd, BySerialNumber) {
    nav()->push(new QVAddDevbySN, false);
    find<QLineEdit>("textSN")->setText(" NEWCAMERA0002 ");
    find<QLineEdit>("textKey")->setText("typedkey");
    find<QLineEdit>("textName")->setText("Porch");
    find<QPushButton>("btnAddDev")->click();
    ASSERT_TRUE(wait_until([&] { return text("alert_message") == "添加成功"; }));
    EXPECT_EQ(binds("NEWCAMERA0002"), 1);
    EXPECT_TRUE(in_account("NEWCAMERA0002"));
}

// The form on a session the platform may have forgotten: a lost session is
// signed in again once and the add goes on; a refusal is the platform's
// answer and needs no new sign-in, on a live session or a new one.
TEST_F(AddDeviceEndToEnd, BySerialNumberSignsInAgainOnlyForALostSession) {
    clock();  // the add's time-out waits for the platform, however loaded the machine
    const struct {
        bool forgotten;
        const char* sn;
        const char* key;
        const char* alert;
        int logins;
        int binds;
    } cases[] = {
        {false, "NEWCAMERA0002", "wrongkey", "添加失败", 0, 1},
        {true, "NOSUCHCAMERA1", "anykey", "添加失败", 1, 2},  // no camera the platform knows
        {true, "NEWCAMERA0002", "typedkey", "添加成功", 1, 2},
    };
    nav()->push(new QVAddDevbySN, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sn);
        if (c.forgotten) ASSERT_TRUE(forgetSessions());
        const int logins = requests("AuthenticateV2"), binds = this->binds(c.sn);
        find<QLineEdit>("textSN")->setText(c.sn);
        find<QLineEdit>("textKey")->setText(c.key);
        find<QLineEdit>("textName")->setText("Porch");
        ASSERT_TRUE(click("btnAddDev"));
        ASSERT_TRUE(wait_until([&] { return !text("alert_message").isEmpty(); }));
        EXPECT_EQ(text("alert_message"), c.alert);
        EXPECT_EQ(requests("AuthenticateV2") - logins, c.logins);
        EXPECT_EQ(this->binds(c.sn) - binds, c.binds);
        ASSERT_TRUE(click("alert_button_0"));  // "继续添加": the form stays
        ASSERT_TRUE(wait_until([&] { return find<QWidget>("alert") == nullptr; }));
    }
    // The bound camera got its name on the new session.
    EXPECT_EQ(requests("RenameDevice", "Porch"), 1);
    EXPECT_TRUE(in_account("NEWCAMERA0002"));
}

TEST_F(AddDeviceEndToEnd, ByScannedCode) {
    const QString picture = QV_SOURCE_DIR "/tests/app/live/qr/data/usable.png";
    qv::qr::set_capture_source_factory([picture] { return qv::qr::file_capture_source(picture); });
    auto* screen = new QVAddDevbyCode;
    nav()->push(screen, false);
    find<QPushButton>("btnStartScan")->click();
    ASSERT_TRUE(wait_until([&] { return text("labelSN") == "NEWCAMERA0001"; }));
    find<QPushButton>("btnAddDev")->click();
    ASSERT_TRUE(wait_until([&] { return text("alert_message") == "添加成功"; }));
    EXPECT_EQ(binds("NEWCAMERA0001"), 1);
    EXPECT_TRUE(in_account("NEWCAMERA0001"));
}

TEST_F(AddDeviceEndToEnd, ByCodeSeenByTheCamera) {
    auto log = std::make_shared<qv::test::FeedLog>();
    qv::test::use_clip(qv::test::code_clip(home(), "NEWCAMERA0001:KEY0000001"), log);
    nav()->push(new QVAddDevbyCode, false);
    find<QPushButton>("btnStartScan")->click();
    ASSERT_TRUE(
        wait_until([&] { return text("labelSN") == "NEWCAMERA0001" || !log->error.isEmpty(); },
                   qv::test::k_first_frames_ms))
        << "no code was read from the video";
    ASSERT_EQ(log->error, "");
    find<QPushButton>("btnAddDev")->click();
    ASSERT_TRUE(wait_until([&] { return text("alert_message") == "添加成功"; }));
    EXPECT_EQ(binds("NEWCAMERA0001"), 1);
    EXPECT_TRUE(in_account("NEWCAMERA0001"));
}

TEST_F(AddDeviceEndToEnd, BySoundWaveSetUp) {
    REQUIRE_LAN_NETNS();
    lan_test::responder_t camera({"--mcast-if", lan_test::k_phone_ip, "--reply-addr",
                                  lan_test::k_phone_ip, "--bcast-addr", "192.168.1.255"});
    ASSERT_TRUE(camera.started()) << camera.process.error();
    nav()->push(new QVAddDevbyAudioController("\"S:home\nP:12345678\n\""), false);
    ASSERT_TRUE(wait_until([&] { return text("alert_message") == "设备添加成功"; }, 60000));
    // The camera answered by broadcast and multicast, and on every resend:
    // one binding all the same.
    QTest::qWait(500);
    EXPECT_EQ(binds("QV0123456789A"), 1);
    EXPECT_TRUE(in_account("QV0123456789A"));
}

}  // namespace
