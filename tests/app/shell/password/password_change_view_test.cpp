/*
 * Drives the password change screen through the shell fixture, with the SDK command hook replaced.
 * SetUp signs alice in with "old1", stores her account and notification profile, shows a root
 * screen and pushes the controller over it, which leaves two screens on the stack. answer()
 * installs a hook that returns a ModifyPassword reply and records the request body in sent. The
 * tests check four things: refused input never calls the hook, success returns to the root and
 * marks the profile, a late success still does so, and a failure leaves the stack, the profile and
 * the vault unchanged.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "app/platform/plist.h"
#include "app/shell/accounts/QVAccountStore.h"
#include "app/shell/password/QVPasswordModidyController.h"
#include "app/shell/session/shell_session.h"
#include "tests/app/shell/accounts/memory_vault.h"
#include "tests/app/shell/shell_fixture.h"

namespace qv::app {
namespace {

using qv::test::sdk_double;

// Signed in as alice (password "old1"), with the change screen pushed over
// a root screen.
class PasswordChangeTest : public qv::test::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        session = makeLoginSession();
        // A non-null handle gives the session a server. TearDown sets it back to null before the
        // fixture's own teardown runs.
        session.setServer(reinterpret_cast<sdk_server_handle>(0x77));
        delegate().session().setCredentials("alice", "old1");
        // The store writes through the fixture's account paths and the in-memory vault, so the
        // secret saved here is what vault.secrets shows later.
        QVAccountStore store(accountPaths(), vault);
        store.GetLocalUserListInfo();
        store.StoreUserInfo("alice", "old1", true);
        // Before any change, field 3 of this profile is "1", as the failure test checks. A success
        // turns it into "0".
        setNotificationProfile(store.storeNotificationInfo("alice"));
        show(new plat::Screen);
        screen = new QVPasswordModidyController;
        // The screen is pushed without animation over the root, so a stack of size 1 later means
        // it was popped.
        nav()->push(screen, false);
    }
    void TearDown() override {
        session.setServer(nullptr);
        ShellFixture::TearDown();
    }
    void enter(const QString& oldP, const QString& newP, const QString& confirm) {
        find<QLineEdit>("textOldPassword")->setText(oldP);
        find<QLineEdit>("textNewPassword")->setText(newP);
        find<QLineEdit>("textConfirmPassword")->setText(confirm);
    }
    // The reply starts with CRLF before the XML. The result text is inserted raw, so "true" and
    // "false" reach the reply reader exactly as written.
    void answer(const char* result) {
        reply = std::string(
                    "\r\n<?xml version=\"1.0\"?><soap:Envelope "
                    "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                    "<ModifyPasswordResponse><ModifyPasswordResult>") +
                result +
                "</ModifyPasswordResult></ModifyPasswordResponse></soap:Body>"
                "</soap:Envelope>";
        // The hook copies the reply with its terminator into a malloc buffer and reports the
        // length without it. The sdk_free hook below releases that buffer with free, so the
        // allocation and its release match.
        sdk_double().hooks.sdk_server_common_command =
            [this](sdk_server_handle, const char*, const char* body, char** out, int* length) {
                sent = body;
                *out = static_cast<char*>(std::malloc(reply.size() + 1));
                std::memcpy(*out, reply.c_str(), reply.size() + 1);
                *length = static_cast<int>(reply.size());
                return SDK_OK;
            };
        sdk_double().hooks.sdk_free = [](void* p) {
            std::free(p);
            return SDK_OK;
        };
    }

    test::MemoryVault vault;
    QVLoginSession session;
    QVPasswordModidyController* screen = nullptr;
    // The hook captures this and reads reply only when it is called, so reply has to live as long
    // as the fixture.
    std::string reply;
    // This holds the body of the last request, so the tests can search it for the passwords that
    // were sent.
    std::string sent;
};

// Each case fails a different check and shows its own toast. The zero call count afterwards proves
// that none of them reached the server.
TEST_F(PasswordChangeTest, RefusedInputIsNeverSent) {
    const struct {
        QString oldP, newP, confirm, message;
    } cases[] = {
        {"wrong", "new1", "new1", "旧密码输入不正确，请重新输入"},
        {"old1", QString(16, 'a'), QString(16, 'a'), "新密码必须1-15位，不能输入特殊字符"},
        {"old1", "new1", "new2", "两次输入的新密码不同，请重新输入"},
        {"old1", "", "", "不允许输入为空"},
    };
    for (const auto& c : cases) {
        enter(c.oldP, c.newP, c.confirm);
        ASSERT_TRUE(click("btnModify"));
        ASSERT_TRUE(wait_for_toast(c.message)) << c.message.toStdString();
    }
    EXPECT_EQ(sdk_double().count("sdk_server_common_command"), 0);

    // Sixteen characters typed into a field and confirmed with return.
    find<QLineEdit>("textNewPassword")->setText(QString(16, 'b'));
    // The return key on the new-password field runs the per-field check. That check uses a message
    // text of its own, different from the submit check above, and it clears the sixteen-character
    // field.
    screen->textFieldShouldReturn(QVPasswordModidyController::kNewTag);
    EXPECT_TRUE(wait_for_toast("密码必须1-15位，不能输入特殊字符"));
    EXPECT_EQ(text("textNewPassword"), "");
}

// After a success the controller is popped and the request carries both passwords in their own
// elements. Field 3 of the profile becomes "0", both in memory and in the notification plist on
// disk.
TEST_F(PasswordChangeTest, SuccessSignsOutTheProfileAndKeepsTheSecretCurrent) {
    answer("true");
    enter("old1", QString(15, 'c'), QString(15, 'c'));
    ASSERT_TRUE(click("btnModify"));
    ASSERT_TRUE(wait_until([&] { return nav()->stack().size() == 1; }));
    EXPECT_TRUE(wait_for_toast("修改成功，请重新登录"));
    EXPECT_NE(sent.find("<oldPass>old1</oldPass>"), std::string::npos);
    EXPECT_NE(sent.find("<newPass>ccccccccccccccc</newPass>"), std::string::npos);
    EXPECT_EQ(notificationProfile().value(3), "0");
    const QVariantMap file =
        plat::read_plist(accountPaths().notificationFilePath).value_or(QVariant()).toMap();
    EXPECT_EQ(file.value("alice").toStringList().value(3), "0");
    // The keyring takes the new password later, without the screen waiting.
    EXPECT_TRUE(wait_until([&] { return vault.secrets.value("alice") == QString(15, 'c'); }));
    EXPECT_EQ(loginPass(), QString(15, 'c'));
}

// The screen gone before its answer (no user path gets there today: the
// progress cover hides its way back, but whatever closes screens may): a
// success still signs out at the window's own navigation, its root on top
// with nothing presented over it.
TEST_F(PasswordChangeTest, ASuccessForAScreenAlreadyGoneStillEndsAtTheWindowsRoot) {
    answer("true");
    // The installed reply hook is captured by value, so the wrapper below calls it and never calls
    // itself.
    const auto answered = sdk_double().hooks.sdk_server_common_command;
    std::atomic<bool> asked{false}, release{false};
    sdk_double().hooks.sdk_server_common_command = [&, answered](sdk_server_handle s,
                                                                 const char* op, const char* body,
                                                                 char** out, int* length) {
        // The flag is set before blocking, so the test knows the request is in flight before it
        // removes the screen.
        asked = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return answered(s, op, body, out, length);
    };
    enter("old1", "new1", "new1");
    ASSERT_TRUE(click("btnModify"));
    ASSERT_TRUE(wait_until([&] { return asked.load(); }));
    QPointer<QVPasswordModidyController> gone(screen);
    nav()->present(new plat::Screen);
    ASSERT_TRUE(nav()->pop(false));
    ASSERT_TRUE(wait_until([&] { return gone.isNull(); }));
    // Releasing now delivers the answer to a controller that no longer exists. The toast, the
    // root-only stack and the profile change must still follow.
    release = true;
    EXPECT_TRUE(wait_for_toast("修改成功，请重新登录"));
    EXPECT_TRUE(wait_until([&] { return nav()->presentedScreen() == nullptr; }));
    EXPECT_EQ(nav()->stack().size(), 1);
    EXPECT_EQ(notificationProfile().value(3), "0");
}

// Two kinds of failure are tried: a "false" result, and a non-OK return with no body. Both show
// the same toast and leave two screens on the stack, field 3 at "1" and "old1" in the vault.
TEST_F(PasswordChangeTest, FalseOrNoReplyIsAFailure) {
    for (const char* result : std::initializer_list<const char*>{"false", nullptr}) {
        if (result) {
            answer(result);
        } else {
            sdk_double().hooks.sdk_server_common_command =
                [](sdk_server_handle, const char*, const char*, char** out, int* length) {
                    *out = nullptr;
                    *length = 0;
                    return 0x700036;
                };
        }
        enter("old1", "new1", "new1");
        ASSERT_TRUE(click("btnModify"));
        ASSERT_TRUE(wait_for_toast("修改失败，可能因为是子账号而没有权限"));
        EXPECT_EQ(nav()->stack().size(), 2);
        EXPECT_EQ(notificationProfile().value(3), "1");
        EXPECT_EQ(vault.secrets.value("alice"), "old1");
    }
}

}  // namespace
}  // namespace qv::app
