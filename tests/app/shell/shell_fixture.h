#pragma once
// The screen fixture with an application delegate for the account screens'
// session state (not launched: no window of its own, the account files in
// the fixture's private Documents folder).
#include <memory>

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

private:
    std::unique_ptr<QVAppDelegate> delegate_;
};

}  // namespace qv::test
