// The demo's sign-in, as a user signs in (app/shell/login/login_demo.h):
// the name and password of the command line typed into the login screen
// and its login button clicked, up to the tab bar the login pushes. A walk
// that signed in already (the login screen's own step) finds the tab bar.

#include "app/platform/navigation_controller.h"
#include "app/platform/registry.h"
#include "app/platform/tab_bar_controller.h"
#include "app/shell/core/QVAppDelegate.h"
#include "app/shell/login/login_demo.h"

namespace {

const bool registered = [] {
    qv::app::register_demo_step(20, "sign-in", [](qv::app::DemoContext& c) {
        if (c.nav->find<qv::plat::TabBarController>() != nullptr) {
            QVAppDelegate* d = QVAppDelegate::sharedAppDelegate();
            c.note = QString("already signed in, %1 device(s)").arg(d ? d->AllDevice().size() : 0);
            return d != nullptr && d->Getmyserverid() != nullptr;
        }
        return qv::app::demo_sign_in_as_user(c);
    });
    return true;
}();

}  // namespace
