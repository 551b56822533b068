#pragma once
// The screen fixture with an application delegate for the account screens'
// session state (not launched: no window of its own, the account files in
// the fixture's private Documents folder).
#include <QAbstractButton>
#include <memory>

#include "app/platform/tab_bar_controller.h"
#include "app/shell/core/QVAppDelegate.h"
#include "tests/app/support/screen_fixture.h"

namespace qv::test {

class ShellFixture : public ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        delegate_ = std::make_unique<QVAppDelegate>();
        delegate_->setServerStr("127.0.0.1");
    }
    void TearDown() override {
        ScreenFixture::TearDown();
        delegate_.reset();
    }
    QVAppDelegate& delegate() { return *delegate_; }

    // On the login screen shown: the name and password typed, 记住密码
    // ticked, the login button clicked; true once the tab bar is pushed.
    bool signIn(const QString& name, const QString& pass) {
        type("login_user", name);
        type("login_password", pass);
        find<QAbstractButton>("checkboxButton")->setChecked(true);
        if (!click("btnLogin")) return false;
        return wait_until([&] { return nav()->find<qv::plat::TabBarController>() != nullptr; });
    }

private:
    std::unique_ptr<QVAppDelegate> delegate_;
};

}  // namespace qv::test
