// Adding by scanned code under Xvfb: the codes are read by zbar from
// pictures made with qrencode.

#include <QTest>

#include "app/platform/background.h"
#include "tests/app/live/qr/add_by_code_fixture.h"

namespace {

using namespace qv::test;
using namespace std::chrono_literals;

QString picture(const char* name) {
    return QString(QV_SOURCE_DIR "/tests/app/live/qr/data/") + name;
}

class AddByCodeTest : public AddByCodeFixture {
protected:
    // Installs a capture source that reads the named picture, opens the screen, starts scanning
    // and waits for the single beep of a read; the path is captured by value so the factory still
    // holds it after this call returns.
    QVAddDevbyCode* scan(const char* file) {
        const QString path = picture(file);
        qv::qr::set_capture_source_factory([path] { return qv::qr::file_capture_source(path); });
        auto* s = show(new QVAddDevbyCode);
        EXPECT_TRUE(click("btnStartScan"));
        EXPECT_TRUE(wait_until([&] { return s->beeps() == 1; }));
        return s;
    }
};

// A file with no readable code gives an empty list rather than an error.
TEST_F(AddByCodeTest, ZbarReadsThePictures) {
    EXPECT_EQ(qv::qr::decode_qr_file(picture("usable.png")),
              QStringList{"NEWCAMERA0001:KEY0000001"});
    EXPECT_TRUE(qv::qr::decode_qr_file(picture("missing.png")).isEmpty());
}

TEST_F(AddByCodeTest, UsableCodeFillsTheLabelsAndAddsUnderTheDefaultName) {
    auto* s = scan("usable.png");
    EXPECT_EQ(text("labelSN"), "NEWCAMERA0001");
    EXPECT_EQ(text("labelKEY"), "KEY0000001");
    EXPECT_FALSE(s->isReading());
    EXPECT_TRUE(visible("btnAddDev"));
    EXPECT_FALSE(visible("btnStartScan"));
    // A name of only blanks counts as none, so the rename below carries the default name.
    ASSERT_TRUE(type("textName", "  \t "));
    ASSERT_TRUE(click("btnAddDev"));
    ASSERT_TRUE(wait_until([&] { return text("alert_message") == "添加成功"; }));
    EXPECT_EQ(sdk_double().last("sdk_server_bind_device")->args.at(1), "NEWCAMERA0001");
    EXPECT_EQ(sdk_double().last("sdk_server_bind_device")->args.at(2), "KEY0000001");
    EXPECT_EQ(sdk_double().last("sdk_server_rename_device")->args.at(2), "Ipcamera");
    screenshot(home() + "/code.png");
}

TEST_F(AddByCodeTest, ThreePartsEmptyTheSerialLabel) {
    scan("three_parts.png");
    EXPECT_EQ(text("labelSN"), "");
    EXPECT_FALSE(visible("btnAddDev"));
    EXPECT_TRUE(visible("btnStartScan"));
}

// The label shows the serial with its blanks, while the bind below receives it with them removed.
TEST_F(AddByCodeTest, BlanksAreRemovedBeforeBinding) {
    scan("blanks.png");
    EXPECT_EQ(text("labelSN"), "NEW CAMERA0002 ");
    ASSERT_TRUE(click("btnAddDev"));
    ASSERT_TRUE(wait_until([&] { return sdk_double().count("sdk_server_bind_device") == 1; }));
    EXPECT_EQ(sdk_double().last("sdk_server_bind_device")->args.at(1), "NEWCAMERA0002");
    EXPECT_EQ(sdk_double().last("sdk_server_bind_device")->args.at(2), "KEY0000002");
}

// A bind that answers after the time-out is not reported, but the camera it
// bound gets its name.
TEST_F(AddByCodeTest, ALateBindLeavesNoDialog) {
    auto& c = clock();
    // Shared and atomic because the hook runs on a background thread and may still run after this
    // test function's locals are gone.
    auto release = std::make_shared<std::atomic<bool>>(false);
    sdk_double().hooks.sdk_server_bind_device = [release](sdk_server_handle, const char*,
                                                          const char*, int* id) {
        while (!*release) std::this_thread::sleep_for(5ms);
        *id = 56;
        return 0;
    };
    scan("usable.png");
    ASSERT_TRUE(click("btnAddDev"));
    // The bind must have been entered before the clock moves, or the time-out would fire before
    // any bind began.
    ASSERT_TRUE(sdk_double().wait_for_call("sdk_server_bind_device", 1, 20s));
    // Moving the test clock by the screen's own time-out makes the screen give up while the hook
    // is still blocked.
    c.advance(QVAddDevbyCode::k_add_timeout);
    EXPECT_TRUE(wait_until([&] { return find<QWidget>("progress_hud") == nullptr; }));
    *release = true;
    // Waiting for background work to end, then processing events, delivers the late result before
    // checking that no alert came of it.
    ASSERT_TRUE(wait_until([] { return qv::plat::background_running() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(find<QWidget>("alert"), nullptr);
    const auto rename = sdk_double().last("sdk_server_rename_device");
    ASSERT_TRUE(rename);
    // The rename uses the id 56 the late bind wrote, not the fixture's 55.
    EXPECT_EQ(rename->args.at(1), "56");
}

// A source that cannot start, as a camera whose access was refused.
class RefusedCamera : public qv::qr::QrCaptureSource {
public:
    // Refusing at start means no frames and no code handler call ever happen.
    bool start(qv::qr::CodeHandler) override { return false; }
    void stop() override {}
};

TEST_F(AddByCodeTest, WithoutACameraOrWithAccessRefusedScanningDoesNotStartAndTheScreenSaysSo) {
    auto* s = show(new QVAddDevbyCode);
    ASSERT_TRUE(click("btnStartScan"));  // no camera at all
    EXPECT_FALSE(s->isReading());
    EXPECT_EQ(text("btnStartScan"), "开始扫描");
    EXPECT_TRUE(wait_for_toast("无法打开摄像头"));
    // The second attempt differs from the first only in having a source that exists but will not
    // start.
    qv::qr::set_capture_source_factory([] { return std::make_unique<RefusedCamera>(); });
    ASSERT_TRUE(click("btnStartScan"));
    EXPECT_FALSE(s->isReading());
    EXPECT_EQ(text("btnStartScan"), "开始扫描");
    EXPECT_TRUE(wait_for_toast("无法打开摄像头"));
}

}  // namespace
