#pragma once
// Small pieces the record screens share: a posted call that runs only while
// its screen still lives, and the top-screen mark.

#include <QPointer>
#include <QString>
#include <functional>

#include "app/platform/screen.h"
#include "app/platform/ui_thread.h"

namespace qv::app {

// Runs fn on the UI thread if target still exists then; any thread. The
// guard is made on the UI thread while the target lives.
template <class T, class F>
void post_to(const QPointer<T>& guard, F fn) {
    qv::plat::post([guard, fn = std::move(fn)]() mutable {
        if (guard) fn(guard.data());
    });
}

// Records screen as the application's top screen (the life-cycle handlers
// ask it); every screen calls it when it appears.
void mark_top_screen(qv::plat::Screen* screen);

}  // namespace qv::app
