// The login screen at the root of the application, and the demo walk's
// sign-in: the progress shade is saved while the sequence runs, then the tab
// bar once it is pushed.
#include <QMainWindow>

#include "app/platform/navigation_controller.h"
#include "app/platform/registry.h"
#include "app/platform/tab_bar_controller.h"
#include "app/shell/accounts/QVDropDown.h"
#include "app/shell/core/QVAppDelegate.h"
#include "app/shell/login/QVLoginView.h"
#include "app/shell/login/login_demo.h"
#include "app/shell/login/login_screens.h"
#include "app/shell/password/QVRetrievePassView.h"
#include "app/shell/register/QVRegisterView.h"
#include "app/shell/settings/QVSettingController.h"

namespace qv::app {

plat::Screen* makeRegisterScreen() {
    return new QVRegisterView;
}
plat::Screen* makeRetrievePassScreen() {
    return new QVRetrievePassView;
}

namespace {

// Closes a registration or recovery flow the walk left open.
void closeFlows() {
    if (QVLoginView* login = QVLoginView::shared())
        if (plat::Screen* shown = login->presentedScreen()) shown->dismiss(false);
}

bool signIn(DemoContext& c) {
    closeFlows();
    if (c.nav->find<plat::TabBarController>()) {
        c.note = QStringLiteral("already signed in");
        return true;
    }
    // The shade shows its first stage at once; it is saved beside the
    // step's own picture.
    return demo_sign_in_as_user(
        c, [&c] { c.window->grab().save(c.output_dir + "/015-sign-in-progress.png"); });
}

const bool registered = [] {
    register_login_screen([] { return new QVLoginView; });
    register_demo_step(11, "register", [](DemoContext& c) {
        closeFlows();
        QVLoginView* login = QVLoginView::shared();
        if (!login) return false;
        login->RegisrerAccount();
        return c.wait_until(
            [&] {
                auto* s = login->presentedScreen();
                return s && s->isVisible();
            },
            0);
    });
    register_demo_step(12, "recovery", [](DemoContext& c) {
        closeFlows();
        QVLoginView* login = QVLoginView::shared();
        if (!login) return false;
        login->RtrievePass();
        return c.wait_until(
            [&] {
                auto* s = login->presentedScreen();
                return s && s->isVisible();
            },
            0);
    });
    register_demo_step(15, "sign-in-screen", signIn);
    // At the end of the walk: logout, then the stored accounts under the
    // name field.
    register_demo_step(990, "accounts", [](DemoContext& c) {
        QVLoginView* login = QVLoginView::shared();
        if (!login) return false;
        // Logout as the settings tab does it, else straight back.
        bool loggedOut = false;
        if (auto* tabs = c.nav->find<plat::TabBarController>()) {
            c.nav->popTo(tabs, false);
            for (int i = 0; i < tabs->count(); ++i)
                if (auto* settings = qobject_cast<QVSettingController*>(tabs->screenAt(i))) {
                    settings->actionSheetClicked(0);
                    loggedOut = true;
                }
        }
        if (!loggedOut) c.nav->popToRoot(false);
        const bool back = c.wait_until([&] { return c.nav->top() == login; }, 0);
        login->dropDown()->ShowDropdown();
        c.note = QString("%1 stored").arg(login->dropDown()->tableArray().size());
        return back && !login->dropDown()->tableArray().isEmpty();
    });
    return true;
}();

}  // namespace
}  // namespace qv::app
