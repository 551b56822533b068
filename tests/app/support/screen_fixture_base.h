#pragma once
// The fixture of screen tests: a private home (XDG folders in a temporary
// folder) and helpers that find widgets by objectName,
// click, type, read, wait for a condition and take screenshots.
//
//   class LoginTest : public qv::test::ScreenFixture {};  // with the SDK double
//   class PlayerTest : public qv::test::ScreenFixtureBase {};  // with the real SDK
//   TEST_F(LoginTest, EmptyNameIsRefused) {
//       auto* screen = show(new MyScreen);       // in a window of its own
//       click("login_button");
//       ASSERT_TRUE(wait_until([&] { return find<QWidget>("alert") != nullptr; }));
//       EXPECT_EQ(text("alert_message"), "请输入用户名");
//   }

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/platform/background.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/screen.h"
#include "app/platform/toast.h"
#include "tests/app/support/toast_log.h"
#include "tests/app/support/ui_wait.h"
#include "tests/app/support/virtual_clock.h"

namespace qv::test {

// Waits on a loaded machine end in seconds, never in a tight bound: the
// condition ends the wait as soon as it holds.
inline constexpr int k_wait_ms = 20000;

class ScreenFixtureBase : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const QString dir = home_.path() + "/" + var;
            QDir().mkpath(dir);
            qputenv(var, dir.toUtf8());
        }
        // Pictures resolve through user-dirs.dirs below XDG_CONFIG_HOME, or
        // else $HOME/Pictures: the home becomes the temporary folder too.
        qputenv("HOME", home_.path().toUtf8());
        toasts_ = std::make_unique<ToastLog>();
    }

    void TearDown() override {
        delete window_.data();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Work the screens handed to background threads may still be
        // finishing (a login reports success before its last step): it ends
        // before the test's own members, which it may use, go.
        EXPECT_TRUE(wait_until([] { return qv::plat::background_running() == 0; }))
            << qv::plat::background_running() << " background threads outlived the test";
        toasts_.reset();
    }

    QString home() const { return home_.path(); }

    // Shows screen inside a root navigation in a window of its own (deleted
    // at the end of the test) and returns it.
    template <class S>
    S* show(S* screen, QSize size = {480, 800}) {
        auto* window = new QMainWindow;
        window->setObjectName("test_window");
        nav_ = new qv::plat::NavigationController(screen);
        window->setCentralWidget(nav_);
        window->resize(size);
        window->show();
        qv::plat::set_toast_window(window);
        window_ = window;
        (void)QTest::qWaitForWindowExposed(window);
        QCoreApplication::processEvents();
        return screen;
    }
    qv::plat::NavigationController* nav() const { return nav_; }
    QMainWindow* window() const { return window_; }

    // The widget of that objectName: the first visible one, else the first
    // hidden one; null when there is none.
    template <class T = QWidget>
    T* find(const QString& name) const {
        T* hidden = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            QList<T*> found = top->findChildren<T*>(name);
            if (top->objectName() == name)
                if (auto* t = qobject_cast<T*>(top)) found.prepend(t);
            for (T* w : found) {
                if (w->isVisible()) return w;
                if (hidden == nullptr) hidden = w;
            }
        }
        return hidden;
    }
    template <class T = QWidget>
    QList<T*> find_all(const QString& name) const {
        QList<T*> out;
        for (QWidget* top : QApplication::topLevelWidgets()) out += top->findChildren<T*>(name);
        return out;
    }

    // Clicks the button (a real mouse click in its centre); false when
    // there is no such enabled, visible button.
    bool click(const QString& name) {
        auto* b = find<QAbstractButton>(name);
        if (b == nullptr || !b->isEnabled() || !b->isVisible()) return false;
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        QCoreApplication::processEvents();
        return true;
    }

    // Clicks the button as click() does once the application has shown and
    // enabled it; false when it does not within timeout_ms.
    bool click_when_ready(const QString& name, int timeout_ms = k_wait_ms) {
        return ui_click_when_ready([&] { return find<QAbstractButton>(name); }, timeout_ms);
    }

    // A real click through the window system at the widget's centre, as a
    // pointer clicks: the press and the release go to whatever lies under
    // that point of the window when each arrives, so a widget that moves on
    // the press misses the click. False when the widget is not shown.
    bool click_in_window(QWidget* w) {
        if (w == nullptr || !w->isVisible() || w->window()->windowHandle() == nullptr) return false;
        const QPoint at = w->mapTo(w->window(), w->rect().center());
        QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        return true;
    }

    // Replaces a line edit's text by typing it.
    bool type(const QString& name, const QString& text) {
        auto* e = find<QLineEdit>(name);
        if (e == nullptr) return false;
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
        QCoreApplication::processEvents();
        return true;
    }

    // The text of a label, button, line edit or text edit.
    QString text(const QString& name) const {
        if (auto* l = find<QLabel>(name)) return l->text();
        if (auto* b = find<QAbstractButton>(name)) return b->text();
        if (auto* e = find<QLineEdit>(name)) return e->text();
        if (auto* t = find<QTextEdit>(name)) return t->toPlainText();
        return QString();
    }

    // Processes events until pred holds (true) or timeout_ms passed (false).
    bool wait_until(const std::function<bool()>& pred, int timeout_ms = k_wait_ms) {
        return qv::test::ui_wait_until(pred, timeout_ms);
    }

    // Saves a screenshot of w (the window by default) to path; the picture.
    QPixmap screenshot(const QString& path, QWidget* w = nullptr) {
        QWidget* target = w != nullptr ? w : window_.data();
        QCoreApplication::processEvents();
        QPixmap p = target->grab();
        QDir().mkpath(QFileInfo(path).absolutePath());
        p.save(path);
        return p;
    }

    // The toasts shown since set-up or the last clear_toasts(), oldest first.
    const QStringList& toasts() const { return toasts_->texts(); }
    void clear_toasts() { toasts_->clear(); }
    // Waits until a toast with that text was shown, then forgets every toast
    // so far: the next wait needs a toast shown after this one.
    bool wait_for_toast(const QString& text, int timeout_ms = k_wait_ms) {
        if (!wait_until([&] { return toasts().contains(text); }, timeout_ms)) return false;
        clear_toasts();
        return true;
    }

    // The platform timers run on this clock once the test asks for it.
    VirtualClock& clock() {
        if (!clock_) clock_ = std::make_unique<VirtualClock>();
        return *clock_;
    }

private:
    QTemporaryDir home_;
    QPointer<QMainWindow> window_;
    QPointer<qv::plat::NavigationController> nav_;
    std::unique_ptr<VirtualClock> clock_;
    std::unique_ptr<ToastLog> toasts_;
};

}  // namespace qv::test
