#pragma once
// The player screen as its engine sees it: each call is posted to the UI
// thread and reaches the screen only while it still exists. Drawing goes to
// the drawing view directly (it takes the planes on any thread).

#include <QPointer>
#include <mutex>

#include "app/live/player/player_presenter.h"

namespace qv::player {

class QVPlayerViewController;
class PaintingView;

class player_screen_presenter : public player_presenter {
public:
    player_screen_presenter(QVPlayerViewController* screen, PaintingView* view);
    // The screen is going away: no call reaches it any more.
    void detach();

    void set_title(const QString& title) override;
    void set_progress(const QString& text) override;
    void show_cover() override;
    void hide_cover() override;
    void set_net_label_visible(bool visible) override;
    void set_controls_enabled(bool enabled) override;
    void set_button_enabled(player_button button, bool enabled) override;
    void set_button_selected(player_button button, bool selected) override;
    void set_button_image(player_button button, const QString& image) override;
    void show_message(const QString& text) override;
    void show_network_alert() override;
    void close_network_alert() override;
    void start_ptz_prompt() override;
    void stop_ptz_prompt() override;
    void start_speak_prompt() override;
    void stop_speak_prompt() override;
    void start_record_prompt() override;
    void stop_record_prompt() override;
    void reset_zoom() override;
    void leave(bool animated) override;
    void draw_picture(const YUV_PICTURE& planes) override;
    void erase_picture() override;
    void save_snapshot(const QImage& image) override;

private:
    template <class F>
    void on_screen(F fn);

    QPointer<QVPlayerViewController> screen_;  // read on the UI thread only
    std::mutex view_mutex_;                    // the view, against detach()
    PaintingView* view_;
};

}  // namespace qv::player
