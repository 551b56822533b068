/*
 * Accepting the press makes this label receive the matching release; only a release inside its own
 * rectangle calls onTap, and only when onTap is set.
 */
#include "app/records/alarms/alarm_picture_view.h"

#include <QMouseEvent>

namespace qv::app {

QVAlarmPictureView::QVAlarmPictureView(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
}

void QVAlarmPictureView::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void QVAlarmPictureView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (rect().contains(event->position().toPoint()) && onTap) onTap();
}

}  // namespace qv::app
