// The navigation stack, its appear callbacks, modal presentation and the tab
// bar, on a real X server.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWindow>

#include "app/platform/dialogs.h"
#include "app/platform/heap_release.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/progress_hud.h"
#include "app/platform/tab_bar_controller.h"
#include "app/platform/top_screen.h"
#include "tests/app/support/screen_fixture.h"

namespace {

using qv::plat::NavigationController;
using qv::plat::Screen;
using qv::test::ScreenFixture;

class Logged : public Screen {
public:
    Logged(QString name, std::vector<QString>* log) : name_(std::move(name)), log_(log) {
        setObjectName(name_);
        setTitle(name_);
    }

protected:
    void viewDidLoad() override { log_->push_back(name_ + ":load"); }
    void viewWillAppear() override { log_->push_back(name_ + ":appear"); }
    void viewWillDisappear() override { log_->push_back(name_ + ":disappear"); }

private:
    QString name_;
    std::vector<QString>* log_;
};

class Navigation : public ScreenFixture {
protected:
    // Outlives the window, whose teardown still calls the screens.
    std::vector<QString> events;
};

// A screen of a field and two buttons, with a shortcut of the window (the
// right arrow) as the live view has one; counts what the keys did to it.
class Controls : public Screen {
public:
    explicit Controls(const QString& name) {
        setObjectName(name);
        auto* column = new QVBoxLayout(this);
        field = new QLineEdit(this);
        field->setObjectName(name + "_field");
        first = new QPushButton("first", this);
        first->setObjectName(name + "_first");
        second = new QPushButton("second", this);
        second->setObjectName(name + "_second");
        for (QWidget* w : std::initializer_list<QWidget*>{field, first, second})
            column->addWidget(w);
        for (QPushButton* b : {first, second})
            connect(b, &QPushButton::clicked, this, [this] { ++pressed; });
        new QShortcut(
            QKeySequence(Qt::Key_Right), this, [this] { ++shortcuts; }, Qt::WindowShortcut);
    }
    QLineEdit* field;
    QPushButton* first;
    QPushButton* second;
    int pressed = 0;
    int shortcuts = 0;
};

TEST_F(Navigation, PushPopAndPopToRootKeepTheStackAndCallTheScreens) {
    show(new Logged("login", &events));
    EXPECT_EQ(events, (std::vector<QString>{"login:load", "login:appear"}));
    events.clear();

    auto* a = new Logged("a", &events);
    nav()->push(a);
    nav()->push(new Logged("b", &events));
    ASSERT_EQ(nav()->stack().size(), 3);
    EXPECT_EQ(nav()->top()->objectName(), "b");
    EXPECT_EQ(nav()->root()->objectName(), "login");
    EXPECT_EQ(nav()->find<Screen>(), nav()->root());
    EXPECT_EQ(text("nav_title"), "b");
    EXPECT_EQ(events, (std::vector<QString>{"login:disappear", "a:load", "a:appear", "a:disappear",
                                            "b:load", "b:appear"}));
    events.clear();

    // The bar's back button pops one screen.
    ASSERT_TRUE(click("nav_back"));
    EXPECT_EQ(nav()->top(), a);
    EXPECT_EQ(text("nav_title"), "a");
    EXPECT_EQ(events, (std::vector<QString>{"b:disappear", "a:appear"}));

    nav()->push(new Logged("c", &events));
    nav()->popToRoot();
    EXPECT_EQ(nav()->stack().size(), 1);
    EXPECT_FALSE(nav()->pop());  // the root stays
    EXPECT_FALSE(find("nav_back")->isVisible());
}

TEST_F(Navigation, DismissClosesThePresentedChildElseTheScreenItself) {
    auto* root = show(new Logged("root", &events));
    auto* modal_root = new Logged("register", &events);
    auto* modal = new NavigationController(modal_root);
    root->present(modal);
    EXPECT_EQ(root->presentedScreen(), modal);
    EXPECT_EQ(modal->presentingScreen(), root);
    EXPECT_TRUE(modal_root->isVisible());
    EXPECT_EQ(modal->geometry(), nav()->rect());

    // A screen inside the modal stack pushes on the modal's own navigation.
    modal_root->navigationController()->push(new Logged("step2", &events));
    EXPECT_EQ(modal->stack().size(), 2);

    // Dismissing from the presenter closes the whole modal stack.
    QPointer<NavigationController> gone = modal;
    root->dismiss();
    EXPECT_EQ(root->presentedScreen(), nullptr);
    ASSERT_TRUE(wait_until([&] { return gone.isNull(); }));

    // A presented screen dismissing itself.
    auto* sheet = new Logged("sheet", &events);
    root->present(sheet);
    QPointer<Logged> sheet_guard = sheet;
    sheet->dismiss();
    ASSERT_TRUE(wait_until([&] { return sheet_guard.isNull(); }));
    EXPECT_EQ(root->presentedScreen(), nullptr);
    // Neither presented nor presenting: nothing happens.
    root->dismiss();
    EXPECT_TRUE(root->isVisible());
}

TEST_F(Navigation, TabBarSelectsByIndexAndTagAndShowsBadges) {
    auto* tabs = new qv::plat::TabBarController;
    tabs->addItem(new Logged("devices", &events), QStringLiteral("设备"), {}, 1);
    tabs->addItem(new Logged("settings", &events), QStringLiteral("设置"), {}, 2);
    show(tabs);
    EXPECT_EQ(tabs->selectedIndex(), 0);
    EXPECT_EQ(tabs->selectedScreen()->objectName(), "devices");
    EXPECT_EQ(tabs->indexOfTag(2), 1);
    EXPECT_EQ(tabs->tagAt(0), 1);
    events.clear();
    tabs->select(tabs->indexOfTag(2));
    EXPECT_EQ(tabs->selectedScreen()->objectName(), "settings");
    EXPECT_EQ(events,
              (std::vector<QString>{"devices:disappear", "settings:load", "settings:appear"}));
    EXPECT_EQ(text("nav_title"), "settings");  // the selected screen's own title

    auto* bar = find<QTabBar>("tab_bar");
    ASSERT_NE(bar, nullptr);
    tabs->setBadge(1, "");
    // A mark without a number: an empty text, not none (both compare equal
    // to "").
    EXPECT_FALSE(tabs->badge(1).isNull());
    EXPECT_EQ(tabs->badge(1), "");
    EXPECT_NE(bar->tabText(1), QStringLiteral("设置"));  // a mark is shown
    tabs->setBadge(1, QString());
    EXPECT_EQ(bar->tabText(1), QStringLiteral("设置"));
    // Pushed after sign-in, the tab bar offers no way back but the logout.
    auto* tabs2 = new qv::plat::TabBarController;
    tabs2->addItem(new Logged("more", &events), "more");
    nav()->push(tabs2);
    EXPECT_FALSE(find("nav_back")->isVisible());
    screenshot(home() + "/tabs.png");
}

// Whatever brings a screen on top (a push, a pop, a tab, a presentation and
// its end, from any screen) makes it the top screen, once, before the
// screen's own appearance runs; no screen says so itself.
TEST_F(Navigation, TheTopScreenFollowsEveryChangeOfTheStacking) {
    std::vector<QString> tops;
    qv::plat::set_top_screen_listener([&](Screen* top) {
        tops.push_back(top->objectName());
        events.push_back("top:" + top->objectName());
    });
    auto* login = show(new Logged("login", &events));
    auto* tabs = new qv::plat::TabBarController;
    tabs->addItem(new Logged("devices", &events), "devices");
    auto* settings = new Logged("settings", &events);
    tabs->addItem(settings, "settings");
    auto* inner = new Logged("menu", &events);
    auto* form = new Logged("form", &events);
    QPointer<NavigationController> flow;

    const struct {
        const char* step;
        std::function<void()> act;
        const char* top;
    } steps[] = {
        {"signed in", [&] { nav()->push(tabs); }, "devices"},
        {"second tab", [&] { tabs->select(1); }, "settings"},
        {"pushed", [&] { nav()->push(new Logged("list", &events)); }, "list"},
        {"popped", [&] { nav()->pop(); }, "settings"},
        {"presented",
         [&] {
             flow = new NavigationController(inner);
             settings->present(flow);
         },
         "menu"},
        {"pushed in the presented", [&] { flow->push(form); }, "form"},
        // A screen inside a presented navigation closes that navigation.
        {"dismissed from inside", [&] { form->dismiss(); }, "settings"},
        {"logged out", [&] { nav()->popToRoot(); }, "login"},
    };
    for (const auto& s : steps) {
        tops.clear();
        events.clear();
        s.act();
        EXPECT_EQ(tops, std::vector<QString>{s.top}) << s.step;
        // Any widget of the window finds the same top screen.
        EXPECT_EQ(qv::plat::top_screen_of(login)->objectName(), s.top) << s.step;
        // Told before the screen's own appearance.
        const auto appear = std::find(events.begin(), events.end(), QString(s.top) + ":appear");
        if (appear != events.end())
            EXPECT_LT(std::find(events.begin(), events.end(), "top:" + QString(s.top)), appear)
                << s.step;
    }
    EXPECT_TRUE(wait_until([&] { return flow.isNull(); }));
    qv::plat::set_top_screen_listener({});
}

// A screen whose content went leaves its navigation once nothing presented
// lies over it: a presentation over it holds it until that is closed (by
// whichever screen), one under it does not.
TEST_F(Navigation, AScreenWaitingToLeaveLeavesOnceNothingPresentedLiesOverIt) {
    auto* root = show(new Screen);
    struct Placed {
        QPointer<Screen> leaving;
        std::function<void()> uncover;  // none: nothing lies over it
    };
    const struct {
        const char* name;
        std::function<Placed()> place;
    } cases[] = {
        {"a form it presented",
         [&] {
             auto* list = new Screen;
             nav()->push(list);
             auto* form = new Screen;
             list->present(form);
             return Placed{list, [form] { form->dismiss(); }};
         }},
        {"a form closed with what the form presented",
         [&] {
             auto* list = new Screen;
             nav()->push(list);
             auto* form = new Screen;
             list->present(form);
             form->present(new NavigationController(new Screen));
             return Placed{list, [list] { list->dismiss(); }};
         }},
        {"in a presented navigation, a form presented later",
         [&] {
             auto* flow = new NavigationController(new Screen);
             root->present(flow);
             auto* list = new Screen;
             flow->push(list);
             auto* form = new Screen;
             list->present(form);
             return Placed{list, [form] { form->dismiss(); }};
         }},
        {"in a presented navigation, over a screen presented earlier",
         [&] {
             auto* under = new Screen;
             root->present(under);
             auto* flow = new NavigationController(new Screen);
             under->present(flow);
             auto* list = new Screen;
             flow->push(list);
             return Placed{list, nullptr};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Placed p = c.place();
        NavigationController* holder = p.leaving->navigationController();
        p.leaving->leaveWhenOnTop();
        if (p.uncover) {
            QCoreApplication::processEvents();
            EXPECT_EQ(holder->top(), p.leaving.data());
            p.uncover();
        }
        EXPECT_TRUE(wait_until([&] { return p.leaving.isNull(); }));
        root->dismiss();
        ASSERT_TRUE(wait_until([&] { return qv::plat::top_screen_of(root) == root; }));
        ASSERT_EQ(nav()->stack().size(), 1);
    }
}

// A screen that goes (popped or dismissed) has its freed memory given back a
// little later, once for screens that go together.
TEST_F(Navigation, ScreensThatGoHaveTheirFreedMemoryGivenBackOnce) {
    using namespace std::chrono_literals;
    auto* root = show(new Logged("root", &events));
    const int before = qv::plat::heap_give_backs();
    nav()->push(new Logged("a", &events));
    nav()->push(new Logged("b", &events));
    nav()->popToRoot();
    root->present(new Logged("modal", &events));
    root->dismiss();
    clock().advance(10s);
    ASSERT_TRUE(wait_until([&] { return qv::plat::heap_give_backs() == before + 1; }));

    nav()->push(new Logged("c", &events));
    nav()->pop();
    clock().advance(10s);
    ASSERT_TRUE(wait_until([&] { return qv::plat::heap_give_backs() == before + 2; }));
}

// Whatever covers the window (a presented screen or navigation, an alert, a
// busy shade) holds the keys: the focus moves into it, onto no control (nor
// onto one when a screen is pushed inside it; a screen popped to gets it
// back on the control it was left on), Tab and
// Shift+Tab go round its controls only, a widget under it asking for the
// focus waits, and a shortcut under it does nothing. When it goes the focus
// returns where it was (also when it came over a busy shade that went
// before it), or to the widget that asked for it meanwhile.
TEST_F(Navigation, KeysStayOnWhatCoversTheWindowAndComeBackWhenItGoes) {
    auto* under = show(new Controls("under"));
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(window()->windowHandle(), k, mods);
        QCoreApplication::processEvents();
    };
    const auto focus = [] { return QApplication::focusWidget(); };
    const auto control = [](QWidget* w) {
        return qobject_cast<QAbstractButton*>(w) != nullptr ||
               qobject_cast<QLineEdit*>(w) != nullptr;
    };
    // A presented flow whose form the user was typing in.
    const auto presentFlow = [&] {
        auto* flow = new NavigationController(new Controls("flow"));
        flow->setLeavesFromRoot(true);
        under->present(flow);
        static_cast<Controls*>(flow->top())->field->setFocus();
        return flow;
    };
    struct Cover {
        QPointer<QWidget> widget;      // what covers the window
        std::function<void()> remove;  // as its own path closes it
        // Where the focus goes inside it: this control, or no control.
        QPointer<QWidget> entered = nullptr;
    };
    const struct {
        const char* name;
        std::function<Cover()> put;
    } covers[] = {
        {"a presented screen",
         [&] {
             auto* over = new Controls("over");
             under->present(over);
             return Cover{over, [over] { over->dismiss(); }};
         }},
        {"a presented navigation",
         [&] {
             auto* flow = new NavigationController(new Controls("flow"));
             flow->setLeavesFromRoot(true);
             under->present(flow);
             return Cover{flow, [flow] { flow->dismiss(); }};
         }},
        {"a screen pushed inside a presented navigation",
         [&] {
             NavigationController* flow = presentFlow();
             flow->push(new Controls("pushed"));
             return Cover{flow, [flow] { flow->dismiss(); }};
         }},
        {"a screen popped to inside a presented navigation",
         [&] {
             NavigationController* flow = presentFlow();
             auto* form = static_cast<Controls*>(flow->top());
             auto* pushed = new Controls("pushed");
             flow->push(pushed);
             pushed->field->setFocus();
             flow->pop();
             // The form shows as it was left: its field has the keys again.
             return Cover{flow, [flow] { flow->dismiss(); }, form->field};
         }},
        {"an alert",
         [&] {
             qv::plat::Dialog* d =
                 qv::plat::show_alert(under, {"标题", "消息", "取消", {"好"}}, {});
             return Cover{d, [d] { d->press(0); }};
         }},
        {"a busy shade",
         [&] {
             qv::plat::ProgressHud* hud = qv::plat::ProgressHud::showOn(nullptr, "请稍候");
             return Cover{hud, [hud] { hud->finish(); }};
         }},
        {"an alert over a busy shade that goes first",
         [&] {
             QPointer<qv::plat::ProgressHud> hud = qv::plat::ProgressHud::showOn(under, "请稍候");
             qv::plat::Dialog* d =
                 qv::plat::show_alert(under, {"标题", "消息", "取消", {"好"}}, {});
             hud->finish();
             EXPECT_TRUE(wait_until([&] { return hud.isNull(); }));
             return Cover{d, [d] { d->press(0); }};
         }},
    };
    for (const auto& c : covers) {
        for (const bool asked : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (asked ? ", the field asking" : ""));
            under->second->setFocus();
            ASSERT_TRUE(wait_until([&] { return under->second->hasFocus(); }));
            const Cover cover = c.put();
            const auto inside = [&] {
                QWidget* f = focus();
                return f != nullptr && (f == cover.widget || cover.widget->isAncestorOf(f));
            };
            ASSERT_TRUE(wait_until(inside));
            QWidget* const entered = focus();
            if (cover.entered)
                EXPECT_EQ(entered, cover.entered) << entered->objectName().toStdString();
            else
                EXPECT_FALSE(control(entered)) << entered->objectName().toStdString();
            // Each Tab stop shows the focus: a control, unless there is none.
            const auto stop = [&] { return inside() && (control(focus()) || focus() == entered); };
            QSet<QWidget*> visited;
            for (int i = 0; i < 6; ++i) {
                key(Qt::Key_Tab);
                EXPECT_TRUE(stop()) << focus()->metaObject()->className() << " "
                                    << focus()->objectName().toStdString();
                visited.insert(focus());
            }
            for (int i = 0; i < 6; ++i) {
                key(Qt::Key_Tab, Qt::ShiftModifier);
                EXPECT_TRUE(stop()) << focus()->metaObject()->className() << " "
                                    << focus()->objectName().toStdString();
            }
            // Inside a screen Tab reaches each of its controls.
            if (qobject_cast<Screen*>(cover.widget)) {
                EXPECT_GE(visited.size(), 3);
            }
            key(Qt::Key_Right);
            EXPECT_EQ(under->shortcuts, 0);
            if (asked) {
                under->field->setFocus();
                EXPECT_TRUE(inside());
            }
            cover.remove();
            QWidget* back = asked ? static_cast<QWidget*>(under->field) : under->second;
            EXPECT_TRUE(wait_until([&] { return cover.widget.isNull() && focus() == back; }));
            // Uncovered, the shortcut acts again (a field keeps the arrow
            // for its cursor).
            key(Qt::Key_Right);
            EXPECT_EQ(under->shortcuts, asked ? 0 : 1);
            EXPECT_EQ(under->pressed, 0);
            under->shortcuts = 0;
        }
    }
}

// On the window's own navigation a pushed screen takes the keys on its
// first field, or on itself when it has none, never on a button of its own
// or on the bar's 返回 (a Space at once would press it); a screen popped to
// gets them back on the control it was left on. Under a busy shade the shade keeps them, and when
// it goes with the control it took them from gone, the screen shown takes them on its first field.
TEST_F(Navigation, TheWindowsNavigationGivesTheKeysToTheScreenItShows) {
    auto* root = show(new Controls("root"));
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    const auto focus = [] { return QApplication::focusWidget(); };
    const auto focused = [&] { return focus() ? focus()->objectName().toStdString() : "nothing"; };
    root->second->setFocus();
    ASSERT_TRUE(wait_until([&] { return root->second->hasFocus(); }));

    auto* pushed = new Controls("pushed");
    nav()->push(pushed);
    EXPECT_EQ(focus(), pushed->field) << focused();
    QTest::keyClick(window()->windowHandle(), Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_EQ(nav()->top(), pushed);
    EXPECT_EQ(pushed->pressed, 0);
    // A screen without a field is entered on itself.
    auto* buttons = new Screen;
    auto* button = new QPushButton("press", buttons);
    QObject::connect(button, &QPushButton::clicked, buttons, [&] { ++pushed->pressed; });
    nav()->push(buttons);
    EXPECT_EQ(focus(), buttons) << focused();
    QTest::keyClick(window()->windowHandle(), Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_EQ(pushed->pressed, 0);
    ASSERT_TRUE(nav()->pop());

    // 返回 clicked: the root as it was left.
    ASSERT_TRUE(click("nav_back"));
    EXPECT_EQ(nav()->top(), root);
    EXPECT_EQ(focus(), root->second) << focused();

    // Pushed under a busy shade, and the control the shade took the keys
    // from hidden with the root by the time it goes.
    QPointer<qv::plat::ProgressHud> hud = qv::plat::ProgressHud::showOn(nullptr, "请稍候");
    ASSERT_TRUE(wait_until([&] { return hud->isAncestorOf(focus()) || focus() == hud; }));
    auto* under = new Controls("under");
    nav()->push(under);
    EXPECT_TRUE(focus() == hud || hud->isAncestorOf(focus()));
    hud->finish();
    ASSERT_TRUE(wait_until([&] { return hud.isNull(); }));
    EXPECT_TRUE(wait_until([&] { return focus() == under->field; })) << focused();
}

}  // namespace
