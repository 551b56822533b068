/*
 * Adapts the player engine's presenter calls to the player screen. Every widget change goes
 * through on_screen, which posts a lambda to the UI thread. That lambda holds a QPointer to the
 * screen, so a call served after the screen is destroyed does nothing. Drawing is the exception:
 * draw_picture and erase_picture run on the calling thread under view_mutex_. detach() clears the
 * view under the same mutex, so once detach returns no drawing reaches the view.
 */
#include "app/live/player/player_screen_presenter.h"

#include <QLabel>
#include <QPushButton>

#include "app/live/player/PaintingView.h"
#include "app/live/player/QVPlayerViewController.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/toast.h"
#include "app/platform/ui_thread.h"

namespace qv::player {

player_screen_presenter::player_screen_presenter(QVPlayerViewController* screen, PaintingView* view)
    : screen_(screen), view_(view) {}

// Takes view_mutex_, so it waits for any draw in progress to finish before clearing the view.
void player_screen_presenter::detach() {
    std::lock_guard lock(view_mutex_);
    view_ = nullptr;
}

template <class F>
void player_screen_presenter::on_screen(F fn) {
    // The lambda carries its own QPointer and tests it when it runs on the UI thread. It reads
    // null there if the screen was deleted before the post was served.
    QPointer<QVPlayerViewController> screen = screen_;
    qv::plat::post([screen, fn = std::move(fn)]() mutable {
        if (screen) fn(screen.data());
    });
}

void player_screen_presenter::set_title(const QString& title) {
    // Sets both the title label and the screen's own title.
    on_screen([title](QVPlayerViewController* s) {
        s->title_->setText(title);
        s->setTitle(title);
    });
}

void player_screen_presenter::set_progress(const QString& text) {
    on_screen([text](QVPlayerViewController* s) { s->load_label_->setText(text); });
}

void player_screen_presenter::show_cover() {
    on_screen([](QVPlayerViewController* s) { s->show_cover(true); });
}

void player_screen_presenter::hide_cover() {
    on_screen([](QVPlayerViewController* s) { s->show_cover(false); });
}

void player_screen_presenter::set_net_label_visible(bool visible) {
    on_screen([visible](QVPlayerViewController* s) { s->net_label_->setVisible(visible); });
}

void player_screen_presenter::set_controls_enabled(bool enabled) {
    on_screen([enabled](QVPlayerViewController* s) {
        // These are the six controls switched together; back is not among them.
        for (QPushButton* b : {s->btn_listen_, s->btn_speak_, s->btn_record_, s->btn_snapshot_,
                               s->btn_defense_, s->btn_switch_stream_})
            b->setEnabled(enabled);
    });
}

void player_screen_presenter::set_button_enabled(player_button button, bool enabled) {
    on_screen([button, enabled](QVPlayerViewController* s) {
        s->button_of(button)->setEnabled(enabled);
    });
}

void player_screen_presenter::set_button_selected(player_button button, bool selected) {
    on_screen([button, selected](QVPlayerViewController* s) {
        QPushButton* b = s->button_of(button);
        // The button is made checkable first, because QAbstractButton ignores setChecked on a
        // button that is not checkable.
        b->setCheckable(true);
        b->setChecked(selected);
        // Only the record button also switches its text between the stop and start labels.
        if (button == player_button::record)
            b->setText(selected ? QStringLiteral("停止录像") : QStringLiteral("录像"));
    });
}

void player_screen_presenter::set_button_image(player_button button, const QString& image) {
    on_screen([button, image](QVPlayerViewController* s) { s->show_image(button, image); });
}

void player_screen_presenter::show_message(const QString& text) {
    // The toast is shown over the player screen.
    on_screen([text](QVPlayerViewController* s) { qv::plat::show_toast(text, s); });
}

void player_screen_presenter::show_network_alert() {
    on_screen([](QVPlayerViewController* s) { s->show_network_alert(); });
}

void player_screen_presenter::close_network_alert() {
    on_screen([](QVPlayerViewController* s) { s->close_network_alert(); });
}

void player_screen_presenter::start_ptz_prompt() {
    on_screen([](QVPlayerViewController* s) { s->start_ptz_prompt(); });
}
void player_screen_presenter::stop_ptz_prompt() {
    on_screen([](QVPlayerViewController* s) { s->stop_ptz_prompt(); });
}
void player_screen_presenter::start_speak_prompt() {
    on_screen([](QVPlayerViewController* s) { s->start_speak_prompt(); });
}
void player_screen_presenter::stop_speak_prompt() {
    on_screen([](QVPlayerViewController* s) { s->stop_speak_prompt(); });
}
void player_screen_presenter::start_record_prompt() {
    on_screen([](QVPlayerViewController* s) { s->start_record_prompt(); });
}
void player_screen_presenter::stop_record_prompt() {
    on_screen([](QVPlayerViewController* s) { s->stop_record_prompt(); });
}

void player_screen_presenter::reset_zoom() {
    // Scale 1.0 returns the view to no magnification.
    on_screen([](QVPlayerViewController* s) { s->setZoomScale(1.0); });
}

void player_screen_presenter::leave(bool animated) {
    on_screen([animated](QVPlayerViewController* s) {
        // Pops only when the player is on top of its navigation. A leave arriving after another
        // screen was pushed, or after the player was already popped, pops nothing.
        if (auto* nav = s->navigationController()) {
            if (nav->top() == s) nav->pop(animated);
        }
    });
}

// Runs on the display thread, not posted, because the planes are valid only during the call.
void player_screen_presenter::draw_picture(const YUV_PICTURE& planes) {
    std::lock_guard lock(view_mutex_);
    if (view_) view_->DisplayYUVdata(&planes);
}

void player_screen_presenter::erase_picture() {
    std::lock_guard lock(view_mutex_);
    if (view_) view_->erase();
}

void player_screen_presenter::save_snapshot(const QImage& image) {
    on_screen([image](QVPlayerViewController* s) { s->save_snapshot(image); });
}

}  // namespace qv::player
