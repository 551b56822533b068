/*
 * Lays a child widget over its host's whole rect and keeps it there by filtering the host's resize
 * events. A dimming overlay takes mouse input, paints a translucent black fill, and reports its
 * showing, hiding and destruction through cover_shown, cover_hidden and cover_gone. A non-dimming
 * one lets the pointer through and paints nothing.
 */
#include "app/platform/overlay.h"

#include <QEvent>
#include <QPainter>

#include "app/platform/cover_focus.h"

namespace qv::plat {

Overlay::Overlay(QWidget* host, bool dim) : QWidget(host), dim_(dim) {
    setAttribute(Qt::WA_TransparentForMouseEvents, !dim);
    setGeometry(host->rect());
    host->installEventFilter(this);
}

Overlay::~Overlay() {
    if (dim_) cover_gone(this);
}

bool Overlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void Overlay::paintEvent(QPaintEvent*) {
    if (!dim_) return;
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 100));
}

void Overlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (dim_) cover_shown(this, event);
}

void Overlay::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (dim_) cover_hidden(this, event);
}

bool Overlay::focusNextPrevChild(bool next) {
    // A value from focus_next_in_cover settles the Tab move, and nullopt falls back to Qt's own
    // order.
    if (const std::optional<bool> handled = focus_next_in_cover(this, next)) return *handled;
    return QWidget::focusNextPrevChild(next);
}

}  // namespace qv::plat
