// The player's patrol capture: hidden without the right, the next picture
// kept as a JPEG, items sent in the order chosen, nothing sent without one.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "app/live/patrolcapture/QVShopRoundCapture.h"
#include "app/shell/core/QVAppDelegate.h"
#include "tests/app/support/screen_fixture.h"
#include "tests/app/support/sdk_double.h"

namespace {

// The fixture's server-command hook records every operation and body. It answers the permission
// check with the power code, the item types with two items, IDs 3 and 7, and the history add with
// 1. Any other operation gets an empty document.
class ShopRoundCaptureTest : public qv::test::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        qv::test::sdk_double().hooks.sdk_server_common_command =
            [this](sdk_server_handle, const char* op, const char* body, char** reply, int* length) {
                std::string doc;
                {
                    std::lock_guard hold(lock);
                    sent.emplace_back(op, body);
                    if (std::string(op) == "CheckShopPatrolPower")
                        doc = "<Code>" + power + "</Code>";
                    if (std::string(op) == "GetPatrolTypes")
                        doc =
                            "<r><ShopPatrolItem><ID>3</ID><Name>卫生</Name></ShopPatrolItem>"
                            "<ShopPatrolItem><ID>7</ID><Name>陈列</Name></ShopPatrolItem></r>";
                    if (std::string(op) == "AddPatrolHistory")
                        doc = "<AddPatrolHistoryResult>1</AddPatrolHistoryResult>";
                }
                // Every reply is a CRLF followed by the XML, copied into a malloc'd buffer with
                // its terminating zero. The reported length leaves that zero out.
                const std::string text = "\r\n" + doc;
                *reply = static_cast<char*>(std::malloc(text.size() + 1));
                std::memcpy(*reply, text.c_str(), text.size() + 1);
                *length = static_cast<int>(text.size());
                return 0;
            };
    }
    // Returns the body of the first call with that operation, or an empty string when none was
    // sent. It reads under the same lock the hook takes.
    std::string body_of(const std::string& op) {
        std::lock_guard hold(lock);
        for (auto& s : sent)
            if (s.first == op) return s.second;
        return {};
    }

    std::mutex lock;
    std::vector<std::pair<std::string, std::string>> sent;
    // The permission code the hook returns: with "1" the button appears, and the last test sets
    // "0".
    std::string power = "1";
    // The patrol client gets a fixed fake server handle, no second callback and a placeholder
    // service address.
    QVShopPatrol patrol{{[] { return reinterpret_cast<sdk_server_handle>(0x30); }, nullptr,
                         "http://example.test/service"}};
    QVAppDelegate delegate;
};

TEST_F(ShopRoundCaptureTest, CapturesChoosesAndSavesInTheOrderChosen) {
    auto* player = show(new qv::plat::Screen);
    auto* button = new QPushButton(player);
    button->setObjectName("btnShopRound");
    auto* capture = new QVShopRoundCapture(
        player, button, [] { return QVNodeRef{}; }, patrol);
    capture->initShopRound();
    // The button appears only after the permission check has answered with the right.
    ASSERT_TRUE(wait_until([&] { return button->isVisible(); }));

    // Saving before choosing sends nothing.
    capture->savePatrol();
    EXPECT_TRUE(wait_for_toast(QStringLiteral("请先选择巡查项")));
    EXPECT_TRUE(body_of("AddPatrolHistory").empty());

    ASSERT_TRUE(click("btnShopRound"));
    EXPECT_TRUE(capture->capturing());
    QImage picture(32, 24, QImage::Format_RGBA8888);
    picture.fill(Qt::darkGreen);
    capture->setShopRoundImageBy(picture);
    capture->setShopRoundImageBy(picture);  // only the first after the press
    EXPECT_FALSE(capture->capturing());
    ASSERT_TRUE(wait_until([&] { return capture->isVisible(); }));
    // The stored picture starts with FF D8, the JPEG start-of-image marker.
    EXPECT_TRUE(capture->pictureBytes().startsWith("\xff\xd8"));

    // Items are chosen by name, and an unknown name is ignored. The order chosen is kept, not the
    // order offered.
    capture->toggleItem(QStringLiteral("陈列"));
    capture->toggleItem(QStringLiteral("卫生"));
    capture->toggleItem(QStringLiteral("不存在"));
    EXPECT_EQ(capture->chosenItems(),
              (QStringList{QStringLiteral("陈列"), QStringLiteral("卫生")}));
    ASSERT_TRUE(click("shop_round_save"));
    ASSERT_TRUE(
        wait_until([&] { return !capture->saving() && !body_of("AddPatrolHistory").empty(); }));
    const std::string body = body_of("AddPatrolHistory");
    // The IDs go out in the order chosen, 7 for 陈列 then 3 for 卫生, and the body has no empty
    // imageFile element.
    EXPECT_NE(body.find("<patrolTypeIDs>7,3</patrolTypeIDs>"), std::string::npos) << body;
    EXPECT_EQ(body.find("<imageFile></imageFile>"), std::string::npos);
    EXPECT_TRUE(wait_for_toast(QStringLiteral("保存成功。")));
    // After a successful save the chosen items are cleared.
    EXPECT_TRUE(capture->chosenItems().isEmpty());
}

// The player moves to another camera between the capture and 保存: the
// record goes under the camera the picture was taken on.
TEST_F(ShopRoundCaptureTest, ACaptureIsSavedUnderTheCameraItWasTakenOn) {
    using qv::test::TreeNode;
    auto& sdk = qv::test::sdk_double();
    sdk.set_tree(TreeNode::group(
        0, "root", {TreeNode::device(1, "大门", "SN1"), TreeNode::device(2, "后门", "SN2")}));
    const auto devices = sdk.devices();
    ASSERT_EQ(devices.size(), 2u);
    // The node the player callback reports as playing; the test switches it after the picture is
    // taken.
    std::atomic<sdk_node_handle> playing{sdk.node_handle(devices[0])};
    auto* player = show(new qv::plat::Screen);
    auto* capture = new QVShopRoundCapture(
        player, new QPushButton(player),
        [&] {
            return QVNodeRef{nullptr, playing.load()};
        },
        patrol);
    capture->initShopRound();
    // The items the panel offers have arrived.
    ASSERT_TRUE(wait_until([&] { return capture->findChild<QListWidget*>()->count() == 2; }));

    capture->shopRound();
    QImage picture(32, 24, QImage::Format_RGBA8888);
    picture.fill(Qt::darkGreen);
    capture->setShopRoundImageBy(picture);
    // The switch comes after the capture, so the saved record must still name the first camera.
    playing = sdk.node_handle(devices[1]);
    ASSERT_TRUE(wait_until([&] { return capture->isVisible(); }));
    capture->toggleItem(QStringLiteral("卫生"));
    ASSERT_TRUE(click("shop_round_save"));
    ASSERT_TRUE(
        wait_until([&] { return !capture->saving() && !body_of("AddPatrolHistory").empty(); }));
    const std::string body = body_of("AddPatrolHistory");
    // The record carries the first camera's id and its name 大门, not the camera playing at save
    // time.
    EXPECT_NE(body.find("<deviceID>guid-1</deviceID>"), std::string::npos) << body;
    EXPECT_NE(body.find("<deviceName>大门</deviceName>"), std::string::npos) << body;
}

TEST_F(ShopRoundCaptureTest, NoRightKeepsTheButtonHidden) {
    // With code "0" the capture must end up hidden for good, and the button must stay hidden.
    power = "0";
    auto* player = show(new qv::plat::Screen);
    auto* button = new QPushButton(player);
    auto* capture = new QVShopRoundCapture(
        player, button, [] { return QVNodeRef{}; }, patrol);
    capture->initShopRound();
    ASSERT_TRUE(wait_until([&] { return capture->hiddenForGood(); }));
    EXPECT_FALSE(button->isVisible());
}

}  // namespace
