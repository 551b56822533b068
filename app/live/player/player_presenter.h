#pragma once
// What the live player's engine asks of its screen. The engine calls these
// from its own threads (connect, close, control actions, the display
// thread); the screen posts every widget change to the UI thread, so the
// engine never touches a widget.

#include <QImage>
#include <QString>

#include "sdk/sdk.h"

namespace qv::player {

// The player's buttons the engine changes one by one.
enum class player_button {
    back,
    speak,
    listen,
    record,
    snapshot,
    defense,
    switch_stream,
};

class player_presenter {
public:
    virtual ~player_presenter() = default;

    virtual void set_title(const QString& title) = 0;
    // The progress text on the loading cover.
    virtual void set_progress(const QString& text) = 0;
    virtual void show_cover() = 0;
    virtual void hide_cover() = 0;
    virtual void set_net_label_visible(bool visible) = 0;
    // Listen, speak, record, snapshot, defense and stream switch together.
    virtual void set_controls_enabled(bool enabled) = 0;
    virtual void set_button_enabled(player_button button, bool enabled) = 0;
    virtual void set_button_selected(player_button button, bool selected) = 0;
    virtual void set_button_image(player_button button, const QString& image) = 0;
    // A short message over the player.
    virtual void show_message(const QString& text) = 0;
    // "网络异常!" with "重新连接" and "取消"; the answer comes back through
    // the engine's network_alert_answered(). One alert at most: while one is
    // up, a later failure adds none.
    virtual void show_network_alert() = 0;
    // The picture is back: an alert still up is closed without an answer.
    virtual void close_network_alert() = 0;

    virtual void start_ptz_prompt() = 0;
    virtual void stop_ptz_prompt() = 0;
    virtual void start_speak_prompt() = 0;
    virtual void stop_speak_prompt() = 0;
    virtual void start_record_prompt() = 0;
    virtual void stop_record_prompt() = 0;
    virtual void reset_zoom() = 0;
    // Pops the player off the navigation.
    virtual void leave(bool animated) = 0;

    // Display thread, synchronous, under the engine's video lock: draw the
    // planes (valid only during the call) or clear the picture.
    virtual void draw_picture(const YUV_PICTURE& planes) = 0;
    virtual void erase_picture() = 0;
    // A snapshot to save into the photo album; the screen reports the
    // album's answer.
    virtual void save_snapshot(const QImage& image) = 0;
};

}  // namespace qv::player
