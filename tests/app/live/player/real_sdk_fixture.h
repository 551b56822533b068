#pragma once
// The screen-test helpers for tests that link the real SDK (the shared
// fixture resets the SDK double, which such tests do not link): a private
// home, a window with a root navigation, and finding, clicking, reading,
// waiting and screenshots.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <functional>

#include "app/platform/navigation_controller.h"
#include "app/platform/toast.h"

namespace qv::player::test {

class RealSdkFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const QString dir = home_.path() + "/" + var;
            QDir().mkpath(dir);
            qputenv(var, dir.toUtf8());
        }
        qputenv("HOME", home_.path().toUtf8());
    }
    void TearDown() override {
        delete window_.data();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString home() const { return home_.path(); }

    template <class S>
    S* show(S* screen, QSize size) {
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

    // The first visible widget of that objectName, or null.
    template <class T = QWidget>
    T* find(const QString& name) const {
        for (QWidget* top : QApplication::topLevelWidgets())
            for (T* w : top->findChildren<T*>(name))
                if (w->isVisible()) return w;
        return nullptr;
    }
    bool click(const QString& name) {
        auto* b = find<QAbstractButton>(name);
        if (b == nullptr || !b->isEnabled()) return false;
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        QCoreApplication::processEvents();
        return true;
    }
    QString text(const QString& name) const {
        if (auto* l = find<QLabel>(name)) return l->text();
        if (auto* b = find<QAbstractButton>(name)) return b->text();
        return QString();
    }
    // Whether a toast with that text is up (several may be).
    bool toast_shown(const QString& message) const {
        for (QWidget* top : QApplication::topLevelWidgets())
            for (QLabel* l : top->findChildren<QLabel*>("toast_label"))
                if (l->text() == message) return true;
        return false;
    }
    // Generous, as on a loaded machine; the condition ends it at once.
    bool wait_until(const std::function<bool()>& pred, int timeout_ms = 20000) {
        QElapsedTimer t;
        t.start();
        while (!pred()) {
            if (t.elapsed() > timeout_ms) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QThread::msleep(2);
        }
        return true;
    }
    QPixmap screenshot(const QString& path) {
        QCoreApplication::processEvents();
        QPixmap p = window_->grab();
        QDir().mkpath(QFileInfo(path).absolutePath());
        p.save(path);
        return p;
    }

private:
    QTemporaryDir home_;
    QPointer<QMainWindow> window_;
    QPointer<qv::plat::NavigationController> nav_;
};

}  // namespace qv::player::test
