// The session's shared live streams: viewers and listeners linked to the one
// master command of their key, the requests they send to it, their unlink at
// close, and the master's replies and frames.

#include <algorithm>

#include "device_proxy/pu_proxy.h"
#include "device_proxy/real_time_audio_command.h"
#include "device_proxy/real_time_video_command.h"
#include "device_proxy/session_errors.h"
#include "net/protocol_codes.h"

namespace {

using header_t = net::net_port_header_t;
using message_cb = pu_proxy_t::command_t::message_cb;
using close_cb = pu_proxy_t::command_t::close_cb;

// The alive master of a key in list, or null. A master closed since (its
// last viewer left, or it failed unwanted) is dropped from the list: the key
// gets a fresh master, which asks the device again.
template <class M, class Key>
M* find_master(std::vector<pu_proxy_t::command_t*>& list, const Key& key) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        M* m = static_cast<M*>(*it);
        if (!key(m)) continue;
        if (m->alive()) return m;
        list.erase(it);
        m->release();
        return nullptr;
    }
    return nullptr;
}

bool contains(const std::vector<pu_proxy_t::command_t*>& list, pu_proxy_t::command_t* c) {
    return std::find(list.begin(), list.end(), c) != list.end();
}

}  // namespace

void pu_proxy_t::i_on_placed(command_t* command) {
    if (contains(rtv_masters_, command))
        static_cast<real_time_video_command_t*>(command)->i_on_placed();
    else if (contains(rta_masters_, command))
        static_cast<real_time_audio_command_t*>(command)->i_on_placed();
}

// ---- live video ----

void pu_proxy_t::i_link_rtv_command(const retained<real_time_video_command_t*>& held,
                                    const PROTO_OPEN_RTV_REQ_& request) {
    real_time_video_command_t* viewer = held.get();
    if (!viewer) return;
    if (closed_) {
        viewer->i_link_done(false);
        viewer->i_refuse(k_err_command_closed);
        viewer->release();  // the link's reference
        return;
    }
    auto* master = find_master<real_time_video_command_t>(
        rtv_masters_, [&](real_time_video_command_t* m) { return m->same_key(request); });
    if (!master) {
        master = mem_create_object<real_time_video_command_t>(
            request, real_time_video_command_t::open_cb_t(),
            real_time_video_command_t::frame_cb_t());
        const retained<pu_proxy_t*> self(this);
        const retained<real_time_video_command_t*> m(master);
        master->set_reply_callback(message_cb([self, m](header_t h, retained<buffer*> b) {
            self.get()->on_rtv_response(m.get(), h, b);
        }));
        rtv_masters_.push_back(master);  // the creation reference
        working_commands_.push_back(master);
        master->retain();
    }

    const retained<pu_proxy_t*> self(this);
    message_cb send(
        [self, held](header_t h, retained<buffer*>) { self.get()->do_rtv_request(held.get(), h); });
    send.set_strand(strand_);
    close_cb closing([self](command_t* c) {
        self.get()->do_rtv_close(static_cast<real_time_video_command_t*>(c));
    });
    closing.set_strand(strand_);
    viewer->set_send_callback(send);
    viewer->set_close_callback(closing);
    viewer->f_transfer_from(master);
    viewer->i_link_done(true);
    // Closed by its caller before this link: unlinked at once.
    if (!viewer->alive()) return do_rtv_close(viewer);
    // Asked to open before this link (without waiting for it).
    if (viewer->wants()) do_rtv_request(viewer, header_t{k_cmd_open_video, 0, 0, 0});
}

void pu_proxy_t::do_rtv_request(real_time_video_command_t* viewer, const header_t& header) {
    real_time_video_command_t* master = viewer->i_master();
    // Unlinked by a close that overtook this request.
    if (!master) return viewer->i_answer_unlinked(k_err_command_closed);
    switch (net::code_of(header.command)) {
        case k_cmd_open_video:
            if (closed_) {
                viewer->i_refuse(k_err_command_closed);
                break;
            }
            master->f_check_status();
            // Placing it sends its open request.
            if (!master->placed()) post_call(&pu_proxy_t::i_check_working_commands);
            master->f_response_open(viewer);
            break;
        case k_cmd_close_video:
            master->f_response_close(viewer);
            master->f_check_status();
            break;
        case k_cmd_video_key_frame:
            master->i_request_iframe_self();
            master->f_response_iframe(viewer);
            break;
        default:
            break;
    }
}

void pu_proxy_t::do_rtv_close(real_time_video_command_t* viewer) {
    if (!viewer->i_unlink_once()) return;
    // The callbacks hold the viewer: cut, or a closed viewer would keep
    // itself.
    viewer->clear_placement();
    viewer->f_transfer_from(nullptr);
    // A start still waiting for the stream's reply: the master skips a
    // closed viewer, or is gone with it.
    viewer->i_answer_unlinked(k_err_command_closed);
    viewer->release();  // the link's reference
}

void pu_proxy_t::on_rtv_response(real_time_video_command_t* master, const header_t& header,
                                 const retained<buffer*>& body) {
    if (is_session_failure(header)) return master->f_transfer_error(header.status);
    switch (net::code_of(header.command)) {
        case k_cmd_open_video:
            master->f_parse_open_response(header, body);
            break;
        case k_cmd_video_frame:
            master->f_transfer_data(header, body);
            break;
        default:
            break;  // the replies to 0x0103 and 0x0104
    }
}

// ---- live audio ----

void pu_proxy_t::i_link_rta_command(const retained<real_time_audio_command_t*>& held,
                                    const PROTO_OPEN_RTA_REQ_& request) {
    real_time_audio_command_t* viewer = held.get();
    if (!viewer) return;
    if (closed_) {
        viewer->i_refuse(k_err_command_closed);
        viewer->release();  // the link's reference
        return;
    }
    auto* master = find_master<real_time_audio_command_t>(
        rta_masters_,
        [&](real_time_audio_command_t* m) { return m->channel() == request.Channel; });
    if (!master) {
        master = mem_create_object<real_time_audio_command_t>(
            request, real_time_audio_command_t::open_cb_t(),
            real_time_audio_command_t::frame_cb_t());
        const retained<pu_proxy_t*> self(this);
        const retained<real_time_audio_command_t*> m(master);
        master->set_reply_callback(message_cb([self, m](header_t h, retained<buffer*> b) {
            self.get()->on_rta_response(m.get(), h, b);
        }));
        rta_masters_.push_back(master);  // the creation reference
        working_commands_.push_back(master);
        master->retain();
    }

    const retained<pu_proxy_t*> self(this);
    message_cb send(
        [self, held](header_t h, retained<buffer*>) { self.get()->do_rta_request(held.get(), h); });
    send.set_strand(strand_);
    close_cb closing([self](command_t* c) {
        self.get()->do_rta_close(static_cast<real_time_audio_command_t*>(c));
    });
    closing.set_strand(strand_);
    viewer->set_send_callback(send);
    viewer->set_close_callback(closing);
    viewer->f_transfer_from(master);
    if (!viewer->alive()) return do_rta_close(viewer);
    // The master asks the device as soon as it is placed, which happens
    // here when a connection can take it.
    master->f_check_status();
    if (master->wants() && !master->placed()) i_check_working_commands();
    // A listener joining a master that has its answer is answered now.
    master->f_response_open(viewer);
}

void pu_proxy_t::do_rta_request(real_time_audio_command_t* viewer, const header_t& header) {
    real_time_audio_command_t* master = viewer->i_master();
    // Unlinked by a close that overtook this request.
    if (!master) return viewer->i_answer_unlinked(k_err_command_closed);
    master->f_check_status();
    if (master->wants() && !master->placed() && !closed_)
        post_call(&pu_proxy_t::i_check_working_commands);
    switch (net::code_of(header.command)) {
        case k_cmd_close_audio:
            master->f_response_close(viewer);
            break;
        case k_cmd_open_audio:
            master->f_response_open(viewer);
            break;
        default:
            break;
    }
}

void pu_proxy_t::do_rta_close(real_time_audio_command_t* viewer) {
    if (!viewer->i_unlink_once()) return;
    viewer->clear_placement();
    viewer->f_transfer_from(nullptr);
    viewer->i_answer_unlinked(k_err_command_closed);
    viewer->release();  // the link's reference
}

void pu_proxy_t::on_rta_response(real_time_audio_command_t* master, const header_t& header,
                                 const retained<buffer*>& body) {
    if (is_session_failure(header)) return master->f_transfer_error(header.status);
    switch (net::code_of(header.command)) {
        case k_cmd_open_audio:
            master->f_parse_open_response(header, body);
            break;
        case k_cmd_audio_frame:
            master->f_transfer_data(header, body);
            break;
        default:
            break;  // the reply to 0x0203
    }
}
