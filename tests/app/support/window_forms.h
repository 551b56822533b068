#pragma once
// The whole application in its window (qv::test::AppWindow) with the steps
// that bring up the forms a user fills in over a list (the add-by-serial-
// number form over a group's list, the record search form over the record
// screens' group list) and a camera's live picture. Each step is taken as
// the user takes it (clicks through the window, typing into fields) and
// answers what it opened, or null when it did not get there.
//
// Needs the program linked as AppWindow says, with the record screens.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QProcess>
#include <QTest>
#include <utility>

#include "app/live/adddevice/QVAddDevbySN.h"
#include "app/live/devlist/QVDevListController.h"
#include "app/live/player/PaintingView.h"
#include "app/live/player/QVPlayerViewController.h"
#include "app/platform/top_screen.h"
#include "app/records/playback/QVRecordDeviceListViewController.h"
#include "app/records/playback/QVSelectedRecordDateView.h"
#include "tests/app/support/app_window.h"

namespace qv::test {

class WindowForms : public AppWindow {
protected:
    // A camera's first picture: a connection through the relay and the
    // decoder's start, on a loaded machine.
    static constexpr int k_picture_ms = 60000;
    // The record screens' lists: the tree and a group's cameras.
    static constexpr char k_tree_rows[] = "remoteNodeListTableView";
    static constexpr char k_group_rows[] = "deviceListTableView";

    // Chooses a menu entry, as the user does.
    bool choose(const char* action) {
        auto* a = mainWindow()->menuBar()->findChild<QAction*>(QString::fromLatin1(action));
        if (a == nullptr || !a->isEnabled()) return false;
        a->trigger();
        QCoreApplication::processEvents();
        return true;
    }
    // The root navigation shows a screen of that name on top.
    bool onTop(const QString& objectName) {
        return wait_until([&] {
            qv::plat::Screen* top = rootNav()->top();
            return top != nullptr && top->objectName() == objectName && top->isVisible();
        });
    }
    // The screen on top of the window, whatever holds it.
    qv::plat::Screen* topScreen() const { return qv::plat::top_screen_of(rootNav()); }

    // What the user sees in the middle of w is w, not something over it.
    bool seen(QWidget* w) const {
        if (w == nullptr || !w->isVisible()) return false;
        QWidget* at = mainWindow()->childAt(w->mapTo(mainWindow(), w->rect().center()));
        return at != nullptr && (at == w || w->isAncestorOf(at));
    }
    // A real click at the middle of that widget of s: it reaches whatever
    // lies there.
    bool clickIn(QWidget* s, const char* name) {
        return s != nullptr && click_in_window(s->findChild<QAbstractButton*>(name));
    }

    // The rows of a list of the record screens, as shown.
    QStringList rowTexts(const char* list) const {
        QStringList out;
        if (auto* t = shown<QListWidget>(list))
            for (int i = 0; i < t->count(); ++i) out << t->item(i)->text().trimmed();
        return out;
    }
    // Clicks the row whose text begins with name; false when there is none.
    bool clickRow(const char* list, const QString& name) {
        auto* t = shown<QListWidget>(list);
        if (t == nullptr) return false;
        for (int i = 0; i < t->count(); ++i)
            if (t->item(i)->text().trimmed().startsWith(name)) {
                QTest::mouseClick(t->viewport(), Qt::LeftButton, {},
                                  t->visualItemRect(t->item(i)).center());
                QCoreApplication::processEvents();
                return true;
            }
        return false;
    }

    // Keys typed at the window through the X server, as a keyboard types
    // them (xdotool's names: "Right", "Tab", "shift+Tab", "space", "a"):
    // they reach whatever holds the focus there, as the application decided
    // it.
    void type_keys(const QStringList& keys) {
        mainWindow()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(mainWindow()));
        ASSERT_EQ(QProcess::execute("xdotool", QStringList{"key"} + keys), 0);
    }
    // The name of the widget with the focus, for the messages.
    static std::string focus_name() {
        QWidget* f = QApplication::focusWidget();
        return f == nullptr ? "nothing" : f->objectName().toStdString();
    }

    // The live player on top, or null.
    qv::player::QVPlayerViewController* player() const {
        return qobject_cast<qv::player::QVPlayerViewController*>(rootNav()->top());
    }
    // The player on top draws that camera's picture: titled with it, the
    // cover gone and more pictures drawn than drawn_before.
    bool shows(const QString& camera, int drawn_before = 0) {
        return wait_until(
            [&] {
                auto* p = player();
                return p != nullptr && p->isVisible() && p->title().startsWith(camera) &&
                       !shown<QWidget>("coverView") && p->paintView()->pictures() > drawn_before;
            },
            k_picture_ms);
    }
    int pictures() const { return player() ? player()->paintView()->pictures() : 0; }
    // The door's row tapped in its group (unfolded when it is not), and its
    // picture shown. The stage's door camera is reached through the relay
    // only.
    bool open_door() {
        return (row_named("Door") != nullptr || click_row("商店")) &&
               wait_until([&] { return row_named("Door") != nullptr; }) && click_row("Door") &&
               shows("Door");
    }

    // The list of the group 后院 (inside 商店, unfolded when it is not),
    // opened from the device tab.
    ::QVDevListController* openGroupList() {
        if ((row_named("后院") == nullptr && !click_row("商店")) ||
            !wait_until([&] { return row_named("后院") != nullptr; }) || !click_row("后院"))
            return nullptr;
        ::QVDevListController* list = nullptr;
        wait_until([&] {
            list = qobject_cast<::QVDevListController*>(rootNav()->top());
            return list != nullptr && row_named("Yard") != nullptr;
        });
        return list;
    }
    // The add-by-serial-number form over the list, filled in with the
    // stage's spare camera.
    ::QVAddDevbySN* openAddForm(::QVDevListController* list) {
        if (!clickIn(list, "btnAddDev")) return nullptr;  // the list's 添加设备
        auto* flow = qobject_cast<qv::plat::NavigationController*>(list->presentedScreen());
        if (flow == nullptr || !wait_until([&] { return seen(flow); }) || !clickIn(flow, "btnSn"))
            return nullptr;
        ::QVAddDevbySN* form = nullptr;
        wait_until([&] {
            form = qobject_cast<::QVAddDevbySN*>(flow->top());
            return seen(form);
        });
        for (const auto& [field, typed] : k_typed) {
            auto* e = form != nullptr ? form->findChild<QLineEdit*>(field) : nullptr;
            if (!click_in_window(e)) return nullptr;
            QTest::keyClicks(e, typed);
        }
        return form;
    }
    static bool keptItsText(::QVAddDevbySN* form) {
        for (const auto& [field, typed] : k_typed) {
            auto* e = form != nullptr ? form->findChild<QLineEdit*>(field) : nullptr;
            if (e == nullptr || e->text() != typed) return false;
        }
        return true;
    }

    // The record search form of the camera Yard, over the list of its group
    // 后院 that the record screens (from the menu, remote records) opened.
    qv::app::QVSelectedRecordDateView* openRecordSearch() {
        if (!choose("action_records") || !onTop("QVRecordListViewController") ||
            !click("segRemote") || !wait_until([&] { return rowTexts(k_tree_rows).size() == 2; }) ||
            !clickRow(k_tree_rows, "商店") ||
            !wait_until([&] { return rowTexts(k_tree_rows).size() == 5; }) ||
            !clickRow(k_tree_rows, "后院") || !onTop("QVRecordDeviceListViewController"))
            return nullptr;
        auto* list = qobject_cast<qv::app::QVRecordDeviceListViewController*>(rootNav()->top());
        if (!clickRow(k_group_rows, "Yard")) return nullptr;
        auto* form = qobject_cast<qv::app::QVSelectedRecordDateView*>(list->presentedScreen());
        return wait_until([&] { return seen(form); }) ? form : nullptr;
    }

    // The stage's camera that the account may bind, with a name of the
    // user's own.
    static constexpr std::pair<const char*, const char*> k_typed[] = {
        {"textSN", "QVDEMO0000005"}, {"textKey", "QVKEY00005"}, {"textName", "Garage"}};
};

}  // namespace qv::test
