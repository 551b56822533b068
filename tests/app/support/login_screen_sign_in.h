#pragma once
// Signing in as the user does, on the application's login screen in a shown
// window: the name and the password typed key by key, the login button
// clicked, then the tab bar the login pushes waited for.

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include "app/platform/navigation_controller.h"
#include "app/platform/tab_bar_controller.h"
#include "tests/app/support/ui_wait.h"

namespace qv::test {

// The tab bar on top of nav once the login is through, or null when a field
// or the button is not there to use or no tab bar came within timeout_ms.
inline qv::plat::TabBarController* sign_in_on_login_screen(QWidget* window,
                                                           qv::plat::NavigationController* nav,
                                                           const QString& name,
                                                           const QString& password,
                                                           int timeout_ms) {
    for (const auto& [field, text] :
         {std::pair{"login_user", name}, std::pair{"login_password", password}}) {
        auto* edit = window->findChild<QLineEdit*>(field);
        if (edit == nullptr || !edit->isVisible()) return nullptr;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    auto* login = window->findChild<QAbstractButton*>("btnLogin");
    if (login == nullptr || !login->isVisible() || !login->isEnabled()) return nullptr;
    QTest::mouseClick(login, Qt::LeftButton, {}, login->rect().center());
    qv::plat::TabBarController* tabs = nullptr;
    const bool up = ui_wait_until(
        [&] {
            tabs = nav->find<qv::plat::TabBarController>();
            return tabs != nullptr && nav->top() == tabs && tabs->isVisible();
        },
        timeout_ms);
    return up ? tabs : nullptr;
}

}  // namespace qv::test
