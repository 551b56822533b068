// Swiping to the next or previous channel or camera.

#include "app/live/player/lan_swipe.h"
#include "app/live/player/node_text.h"
#include "app/live/player/player_engine.h"
#include "app/live/player/swipe_position.h"
#include "app/live/tree/node_text.h"

namespace qv::player {
namespace {

// The session's device list as the swipe search reads it.
class node_devices : public swipe_devices {
public:
    explicit node_devices(std::vector<QVNodeRef> nodes) : nodes_(std::move(nodes)) {}
    int device_count() const override { return static_cast<int>(nodes_.size()); }
    bool has_channels(int p) const override { return node_has_channels(nodes_.at(p).node); }
    bool is_online(int p) const override { return node_online(nodes_.at(p).node); }
    std::vector<swipe_channel> channels(int p) const override {
        std::vector<swipe_channel> out;
        for (const qv::tree::NodeChannel& c : qv::tree::node_channels(nodes_.at(p).node))
            out.push_back({c.number, c.online});
        return out;
    }

private:
    std::vector<QVNodeRef> nodes_;
};

}  // namespace

void player_engine::swipe(bool left, bool zoomed) {
    // A zoomed picture takes no swipe at all: the recording goes on.
    if (zoomed) return;
    if (recording_) stop_recording();
    // The search reads the device tree and the move closes and connects:
    // both on the queue, in order with every other connect and close.
    if (this->left()) return;
    presenter_->set_button_enabled(player_button::back, false);
    presenter_->show_cover();
    presenter_->set_progress("10%");
    post(op_kind::opens, [this, left] { swipe_now(left); });
}

void player_engine::swipe_now(bool left) {
    if (this->left()) return;
    if (played_from_lan())
        swipe_lan(left);
    else
        swipe_tree(left);
}

void player_engine::swipe_lan(bool left) {
    lan_device_entry current;
    std::vector<lan_device_entry> list;
    {
        std::lock_guard lock(lan_mutex_);
        current = lan_entry_;
        list = lan_list_;
    }
    const lan_swipe_result r = left ? lan_swipe_next(list, current, channel_id_)
                                    : lan_swipe_previous(list, current, channel_id_);
    if (r.entry >= 0) {
        std::lock_guard lock(lan_mutex_);
        lan_entry_ = list.at(r.entry);
    }
    close_now();
    connect_now(r.channel);
}

void player_engine::swipe_tree(bool left) {
    const node_devices devices(env_.all_devices());
    const swipe_result r = run_swipe_search(left, devices, channel_id_);
    if (r.kind == swipe_result::play) {
        channel_id_ = r.channel;
        refresh_device(r.position);
        return;
    }
    // No camera to move to: the current picture stays, and the screen says
    // why instead of leaving the cover up.
    presenter_->hide_cover();
    presenter_->set_button_enabled(player_button::back, true);
    presenter_->show_message(QStringLiteral("设备不在线"));
}

void player_engine::refresh_device(int position) {
    const std::vector<QVNodeRef> nodes = env_.all_devices();
    if (position < 0 || position >= static_cast<int>(nodes.size())) return;
    const QVNodeRef& node = nodes[position];
    if (node_online(node.node)) {
        check_network_status();
        close_now();
        set_node(node);
        connect_now(channel_id_);
        return;
    }
    close_now();
    presenter_->set_button_enabled(player_button::back, true);
    QString title = node_name(node.node);
    if (title.isEmpty()) {
        std::lock_guard lock(lan_mutex_);
        title = lan_entry_.name;
    }
    presenter_->set_title(title);
    presenter_->set_controls_enabled(false);
    presenter_->hide_cover();
    presenter_->show_message(QStringLiteral("设备不在线"));
}

}  // namespace qv::player
