#pragma once
// A player screen that only records what the engine asked of it, from
// whichever thread asked.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "app/live/player/player_presenter.h"

namespace qv::player::test {

class fake_presenter : public player_presenter {
public:
    void set_title(const QString& t) override { add("title " + t); }
    void set_progress(const QString& t) override { add("progress " + t); }
    void show_cover() override { add("cover shown"); }
    void hide_cover() override { add("cover hidden"); }
    void set_net_label_visible(bool v) override { add(QString("net label %1").arg(v)); }
    void set_controls_enabled(bool e) override { add(QString("controls %1").arg(e)); }
    void set_button_enabled(player_button b, bool e) override {
        add(QString("enabled %1 %2").arg(int(b)).arg(e));
    }
    void set_button_selected(player_button b, bool s) override {
        add(QString("selected %1 %2").arg(int(b)).arg(s));
    }
    void set_button_image(player_button b, const QString& i) override {
        add(QString("image %1 %2").arg(int(b)).arg(i));
    }
    void show_message(const QString& t) override { add("message " + t); }
    void show_network_alert() override { add("network alert"); }
    void close_network_alert() override { add("network alert closed"); }
    void start_ptz_prompt() override { add("ptz prompt"); }
    void stop_ptz_prompt() override {}
    void start_speak_prompt() override { add("speak prompt"); }
    void stop_speak_prompt() override {}
    void start_record_prompt() override { add("record prompt"); }
    void stop_record_prompt() override { add("record prompt stopped"); }
    void reset_zoom() override {}
    void leave(bool animated) override { add(QString("leave %1").arg(animated)); }
    void draw_picture(const YUV_PICTURE&) override { ++drawn; }
    void erase_picture() override { ++erased; }
    void save_snapshot(const QImage& image) override {
        add(QString("snapshot %1x%2").arg(image.width()).arg(image.height()));
    }

    QStringList events() const {
        std::lock_guard lock(mutex_);
        return QStringList(events_.begin(), events_.end());
    }
    int count(const QString& e) const { return events().count(e); }
    bool has(const QString& e) const { return count(e) > 0; }

    std::atomic<int> drawn{0};
    std::atomic<int> erased{0};
    // Called with each event on the thread that asked, after it is recorded
    // (set before the engine runs): a test can hold the engine there.
    std::function<void(const QString&)> on_event;

private:
    void add(const QString& e) {
        {
            std::lock_guard lock(mutex_);
            events_.push_back(e);
        }
        if (on_event) on_event(e);
    }
    mutable std::mutex mutex_;
    // Not a QStringList: its shared storage is grown inside Qt, where a
    // race checker cannot see the lock that orders it.
    std::vector<QString> events_;
};

// Processes events until pred holds; generous, as on a loaded machine.
inline bool eventually(const std::function<bool()>& pred, int timeout_ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeout_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

}  // namespace qv::player::test
