#include "app/platform/toast.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "app/platform/overlay.h"
#include "app/platform/screen.h"
#include "app/platform/ui_thread.h"

namespace qv::plat {
namespace {

QPointer<QWidget>& main_window() {
    static QPointer<QWidget> window;
    return window;
}

void show_on_ui(const QString& text, QWidget* on, std::chrono::milliseconds duration) {
    QWidget* host = on != nullptr ? on : cover_host(toast_window());
    if (host == nullptr) return;
    auto* overlay = new Overlay(host, false);
    overlay->setObjectName("toast");
    auto* layout = new QVBoxLayout(overlay);
    auto* label = new QLabel(text, overlay);
    label->setObjectName("toast_label");
    label->setTextFormat(Qt::PlainText);  // outside text is never markup
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(
        "background: rgba(0,0,0,200); color: white; border-radius: 8px; padding: 12px;");
    label->setMaximumWidth(320);
    layout->addStretch(1);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    overlay->show();
    overlay->raise();
    QPointer<Overlay> guard = overlay;
    post_after(duration, [guard] {
        if (guard) guard->deleteLater();
    });
}

}  // namespace

void set_toast_window(QWidget* window) {
    main_window() = window;
}

QWidget* toast_window() {
    if (main_window()) return main_window();
    return QApplication::activeWindow();
}

void show_toast(const QString& text, QWidget* on, std::chrono::milliseconds duration) {
    QPointer<QWidget> target = on;
    const bool had_view = on != nullptr;
    post([text, target, had_view, duration] {
        // A view that went away in the meantime gets no toast.
        if (had_view && !target) return;
        show_on_ui(text, target.data(), duration);
    });
}

}  // namespace qv::plat
