#include "app/platform/toast.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "app/platform/overlay.h"
#include "app/platform/screen.h"
#include "app/platform/ui_thread.h"

namespace qv::plat {
namespace {

// Room around the text inside the toast, and between the toast and the
// window's edges.
constexpr int k_padding = 12;
constexpr int k_edge = 8;
// The widest a toast's text runs before it wraps.
constexpr int k_widest_text = 296;
// Measured and laid-out text may differ by a pixel; a line that just fits
// must not wrap for it.
constexpr int k_rounding_slack = 2;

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
    label->setStyleSheet("background: rgba(0,0,0,200); color: white; border-radius: 8px;");
    label->setContentsMargins(k_padding, k_padding, k_padding, k_padding);
    label->ensurePolished();
    // The label is as large as its text: one line when the text fits the
    // widest toast, wrapped lines within that width otherwise. A layout's
    // guess for a wrapping label would break short texts and cut off lines.
    const int widest = std::min(k_widest_text, host->width() - 2 * (k_padding + k_edge));
    const QRect needed =
        label->fontMetrics().boundingRect(QRect(0, 0, std::max(widest, 1), QWIDGETSIZE_MAX),
                                          Qt::AlignCenter | Qt::TextWordWrap, label->text());
    const int width = needed.width() + k_rounding_slack + 2 * k_padding;
    label->setFixedSize(width,
                        std::max(label->heightForWidth(width), needed.height() + 2 * k_padding));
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
