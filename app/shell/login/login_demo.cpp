/*
 * Signs in the way a user would: the launch options' name and password are typed into the shared
 * login screen's fields and its login button is clicked, then the walk waits until either the tab
 * bar is on top and visible or the screen's failure label shows text. It returns true only when
 * the tab bar ends on top. The note then gives the device count, and otherwise the failure text or
 * a fixed reason.
 */
#include "app/shell/login/login_demo.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/platform/demo_input.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/tab_bar_controller.h"
#include "app/shell/core/QVAppDelegate.h"
#include "app/shell/login/QVLoginView.h"

namespace qv::app {

bool demo_sign_in_as_user(DemoContext& c, const std::function<void()>& while_running) {
    QVLoginView* login = QVLoginView::shared();
    // Typing and clicking go ahead only while the login screen is the navigation's top screen.
    if (login == nullptr || c.nav->top() != login) {
        c.note = QStringLiteral("the login screen is not on top");
        return false;
    }
    const LaunchOptions& options = launch_options();
    if (!plat::type_text(login->findChild<QLineEdit*>("login_user"), options.user) ||
        !plat::type_text(login->findChild<QLineEdit*>("login_password"), options.password)) {
        c.note = QStringLiteral("the name or the password could not be typed");
        return false;
    }
    if (!plat::click_button(login->findChild<QPushButton*>("btnLogin"))) {
        c.note = QStringLiteral("the login button could not be clicked");
        return false;
    }
    if (while_running) while_running();
    auto* failure = login->findChild<QLabel*>("textLabel");
    // The wait's own result is ignored; the checks after it decide the outcome, so a timeout falls
    // through to the failure note.
    c.wait_until(
        [&] {
            auto* tabs = c.nav->find<plat::TabBarController>();
            return (tabs != nullptr && c.nav->top() == tabs && tabs->isVisible()) ||
                   (failure != nullptr && !failure->text().isEmpty());
        },
        0);
    auto* tabs = c.nav->find<plat::TabBarController>();
    if (tabs == nullptr || c.nav->top() != tabs) {
        // The screen's failure text is preferred; the fixed reason covers a timeout with an empty
        // label.
        c.note = failure != nullptr && !failure->text().isEmpty()
                     ? failure->text()
                     : QStringLiteral("no tab bar after the login");
        return false;
    }
    QVAppDelegate* d = QVAppDelegate::sharedAppDelegate();
    // Without an application delegate the count reads 0.
    c.note = QString("%1 device(s)").arg(d ? d->AllDevice().size() : 0);
    return true;
}

}  // namespace qv::app
