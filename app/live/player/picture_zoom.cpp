#include "app/live/player/picture_zoom.h"

#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

#include "app/live/player/PaintingView.h"

namespace qv::player {
namespace {

// The offsets along one side (view length view, viewport length viewport)
// at which the viewport shows as much as it can of the picture, which spans
// [first, last) of the view. A picture longer than the viewport may go from
// its first edge at the viewport's first edge to its last edge at the
// viewport's last; a shorter one from its last edge there to its first edge
// there. Never beyond the view; without a picture, anywhere in it.
struct offset_span {
    int lo = 0;
    int hi = 0;
};

offset_span shown_picture_offsets(int view, int viewport, int first, int last) {
    const int view_end = std::max(0, view - viewport);
    if (last <= first) return {0, view_end};
    const int first_edge_first = first;
    const int last_edge_last = last - viewport;
    return {std::clamp(std::min(first_edge_first, last_edge_last), 0, view_end),
            std::clamp(std::max(first_edge_first, last_edge_last), 0, view_end)};
}

}  // namespace

picture_zoom::picture_zoom(QScrollArea* area, PaintingView* view)
    : QObject(area), area_(area), view_(view) {
    // Whatever scrolls the area (the wheel without Ctrl included) stops at
    // the picture's edges too.
    for (QScrollBar* bar : {area_->horizontalScrollBar(), area_->verticalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, [this] { keep_within_edges(); });
}

void picture_zoom::zoom_at(double scale, QPointF anchor) {
    const QSizeF before = view_->size();
    const QPointF on_view = view_->mapFromParent(anchor);
    scale_ = std::clamp(scale, k_min_scale, k_max_scale);
    lay_out();
    if (before.isEmpty()) return;
    // The same point of the picture, in the view at its new size, goes
    // under the anchor.
    const QPointF kept(on_view.x() * view_->width() / before.width(),
                       on_view.y() * view_->height() / before.height());
    scroll_to((kept - anchor).toPoint());
}

void picture_zoom::begin_move() {
    move_from_ = offset();
}

void picture_zoom::move(QPointF way) {
    // The view moves with the pointer: the viewport goes the other way.
    scroll_to(move_from_ - way.toPoint());
}

void picture_zoom::lay_out() {
    const QSize viewport = area_->maximumViewportSize();
    view_->resize(static_cast<int>(viewport.width() * scale_),
                  static_cast<int>(viewport.height() * scale_));
    keep_within_edges();
}

QPoint picture_zoom::offset() const {
    return {area_->horizontalScrollBar()->value(), area_->verticalScrollBar()->value()};
}

void picture_zoom::scroll_to(QPoint offset) {
    const QSize viewport = area_->maximumViewportSize();
    const QRect picture = view_->pictureRect();
    const offset_span x = shown_picture_offsets(view_->width(), viewport.width(), picture.left(),
                                                picture.left() + picture.width());
    const offset_span y = shown_picture_offsets(view_->height(), viewport.height(), picture.top(),
                                                picture.top() + picture.height());
    // The bars report each change back to keep_within_edges(), the first
    // before the second has its value: both are set here, in bounds.
    const QScopedValueRollback<bool> placing(placing_, true);
    area_->horizontalScrollBar()->setValue(std::clamp(offset.x(), x.lo, x.hi));
    area_->verticalScrollBar()->setValue(std::clamp(offset.y(), y.lo, y.hi));
}

void picture_zoom::keep_within_edges() {
    if (!placing_) scroll_to(offset());
}

}  // namespace qv::player
