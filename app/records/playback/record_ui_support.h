#pragma once
// A posted call that runs only while its screen still lives, which the
// record screens share.

#include <QPointer>
#include <QString>
#include <functional>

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

}  // namespace qv::app
