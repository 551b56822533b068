#pragma once
// The fixture of screen tests: a private home (XDG folders in a temporary
// folder), the SDK double reset, and helpers that find widgets by objectName,
// click, type, read, wait for a condition and take screenshots.
//
//   class LoginTest : public qv::test::ScreenFixture {};
//   TEST_F(LoginTest, EmptyNameIsRefused) {
//       auto* screen = show(new MyScreen);       // in a window of its own
//       click("login_button");
//       ASSERT_TRUE(wait_until([&] { return find<QWidget>("alert") != nullptr; }));
//       EXPECT_EQ(text("alert_message"), "请输入用户名");
//   }

#include "tests/app/support/screen_fixture_base.h"
#include "tests/app/support/sdk_double.h"

namespace qv::test {

// A screen test against the SDK double, which starts each test afresh.
class ScreenFixture : public ScreenFixtureBase {
protected:
    void SetUp() override {
        ScreenFixtureBase::SetUp();
        sdk_double().reset();
    }
};

}  // namespace qv::test
