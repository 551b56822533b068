#pragma once
// The short text overlay: shown for about a second on the window (or a given
// view), then removed. Every call makes its own toast; nothing queues.
// Callable from any thread.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>

namespace qv::plat {

// How long a toast stays.
inline constexpr std::chrono::milliseconds k_toast_duration{1000};

// on: null for the application's main window.
void show_toast(const QString& text, QWidget* on = nullptr,
                std::chrono::milliseconds duration = k_toast_duration);

// The window toasts without a view go to; the main window sets it.
void set_toast_window(QWidget* window);
QWidget* toast_window();

}  // namespace qv::plat
