#include "app/platform/overlay.h"

#include <QEvent>
#include <QPainter>

namespace qv::plat {

Overlay::Overlay(QWidget* host, bool dim) : QWidget(host), dim_(dim) {
    setAttribute(Qt::WA_TransparentForMouseEvents, !dim);
    setGeometry(host->rect());
    host->installEventFilter(this);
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

}  // namespace qv::plat
