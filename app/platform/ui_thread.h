#pragma once
// The UI thread is Qt's main thread. Work from other threads reaches it
// through these calls; widgets are only ever touched there.

#include <chrono>
#include <functional>

namespace qv::plat {

bool is_ui_thread();

// Queues fn to the UI thread and returns at once, from any thread.
void post(std::function<void()> fn);

// Runs fn on the UI thread and returns when it has run: inline when called on
// the UI thread, else blocking the caller. Never call it from a thread the UI
// thread itself waits for.
void post_and_wait(std::function<void()> fn);

// Runs fn on the UI thread after delay, measured by the platform clock (so a
// test's virtual clock governs it). Callable from any thread.
void post_after(std::chrono::milliseconds delay, std::function<void()> fn);

// Widget writes belong on the UI thread: a write from elsewhere is reported
// with what, and aborts a debug build.
void assert_ui_thread(const char* what);

}  // namespace qv::plat
