/*
 * Tickets count up from 1; only the newest ticket's finish() clears running, and every change
 * applies the enabled state to the watched widgets again.
 */
#include "app/platform/latest_request.h"

#include "app/platform/ui_thread.h"

namespace qv::plat {

LatestRequest::Ticket LatestRequest::start() {
    assert_ui_thread("LatestRequest::start");
    running_ = true;
    show_state();
    return ++newest_;
}

bool LatestRequest::finish(Ticket t) {
    assert_ui_thread("LatestRequest::finish");
    // E.g. start() gives 1, then 2; finish(1) is refused and running stays true until finish(2).
    if (t != newest_) return false;
    running_ = false;
    show_state();
    return true;
}

void LatestRequest::disable_while_running(std::initializer_list<QWidget*> widgets) {
    for (QWidget* w : widgets) widgets_.emplace_back(w);
    show_state();
}

void LatestRequest::show_state() {
    for (const QPointer<QWidget>& w : widgets_)
        if (w) w->setEnabled(!running_);
}

}  // namespace qv::plat
