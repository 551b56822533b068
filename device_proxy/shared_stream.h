#pragma once
// What live video and live audio share: one master command per stream, the
// only one placed on a connection, and viewers linked to it. The master asks
// the device while a viewer wants the stream, keeps the open reply for
// viewers that come later, and is closed when its last viewer leaves.
//
// Derived is the stream's own command (CRTP): it names its states
// (k_opening, k_answered, k_closing), how it stops the stream (i_close_self),
// reads the open reply (parse_xml) and fills a frame record (package_frame),
// and where it parts from the other stream: whether a refusal keeps the
// stream asked for (k_refusal_keeps_asking), the code a frame is handed on
// with (frame_status), and how a failure answers a viewer still waiting for
// its open (i_answer_open_on_failure). Reply is the open reply's record.
//
// Threading: a caller's request state sits under lock_; the master, its
// reply and the viewer list are touched only on the session strand.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "bas/callback.h"
#include "device_proxy/command_text.h"
#include "device_proxy/frame_package.h"
#include "device_proxy/stream_records.h"
#include "net/net_port_command.h"
#include "net/net_port_header.h"

template <class Derived, class Reply>
class shared_stream_tt : public net::net_port_command_tt<net::net_port_header_t> {
public:
    using header_t = net::net_port_header_t;
    using open_cb_t = bas::callback<void(Reply, int)>;
    using frame_cb_t = bas::callback<void(PROTO_FRAME_DATA_*, int)>;
    using result_cb_t = bas::callback<void(unsigned int)>;

    bool wants() const { return open_.load(); }
    uint32_t state() const { return state_.load(); }

    // Link bookkeeping (session strand).
    // True once, for the single step that gives up the link's reference.
    bool i_unlink_once() {
        if (unlinked_) return false;
        unlinked_ = true;
        return true;
    }
    Derived* i_master() const { return master_; }
    std::size_t i_viewer_count() const { return viewers_.size(); }
    // The session has ended: the viewer's open, asked or coming, is
    // answered with code.
    void i_refuse(uint32_t code) { i_answer_open(Reply{}, static_cast<int>(code), false); }
    // The viewer's close has overtaken requests its caller still waits on:
    // the link that would answer them is gone, so each is answered with
    // code here.
    void i_answer_unlinked(uint32_t code) {
        i_refuse(code);
        i_answer_close(code);
    }

    // Master side (session strand).
    // The session placed the command: its open request is on its way.
    void i_on_placed() { i_reset_open(); }

    void f_check_status() {
        const bool wanted = i_wanted();
        if (wanted && !open_.load())
            i_open_self();
        else if (!wanted && open_.load())
            self().i_close_self();
    }

    void f_response_open(Derived* viewer) {
        if (master_code_ != 0) {
            viewer->i_answer_open(Reply{}, static_cast<int>(master_code_), false);
            return;
        }
        if (has_reply_) viewer->i_answer_open(kept_reply_, 0, true);
    }

    void f_parse_open_response(const header_t& header, const retained<buffer*>& body) {
        has_reply_ = false;
        kept_reply_ = Reply{};
        if (header.status == 0) {
            // A good reply without a body still answers: with an empty record.
            has_reply_ = true;
            if (body.get() && body->total_length() > 0)
                kept_reply_ = Derived::parse_xml(device_text::body_text(body.get()).c_str());
            state_.store(Derived::k_answered);
        } else if (!Derived::k_refusal_keeps_asking) {
            open_.store(false);
        }
        master_code_ = header.status;
        for (std::size_t i = 0; i < viewers_.size(); ++i)
            if (viewers_[i]->alive()) f_response_open(viewers_[i]);
    }

    void f_transfer_data(const header_t& header, const retained<buffer*>& body) {
        PROTO_FRAME_DATA_ record;
        frame_block_t block;
        if (self().package_frame(header, body.get(), record, block) == frame_fill::dropped) return;
        const int status = Derived::frame_status(header);
        // Inline, one record for all: it lives only for this step. A receiver
        // that closes its viewer only queues the unlink, so the list stays put.
        for (std::size_t i = 0; i < viewers_.size(); ++i) {
            Derived* v = viewers_[i];
            if (v->wants() && v->alive()) v->frame_cb_.call(&record, status);
        }
    }

    void f_transfer_error(uint32_t code) {
        const uint32_t own = state_.load();
        if (own == Derived::k_opening) {
            open_.store(false);
            master_code_ = code;
            has_reply_ = false;
        }
        for (std::size_t i = 0; i < viewers_.size(); ++i) {
            Derived* v = viewers_[i];
            // Closed by its caller, its unlink still queued: passed over, so
            // the viewers behind it are told all the same.
            if (!v->alive()) continue;
            const uint32_t state = v->state();
            if (state == Derived::k_closing)
                v->i_answer_close(code);
            else if (state == Derived::k_answered && v->wants())
                v->frame_cb_.call(nullptr, static_cast<int>(code));
            else if (state == Derived::k_opening)
                self().i_answer_open_on_failure(v, code);
        }
        if ((own == Derived::k_opening || own == Derived::k_closing) && viewers_.empty())
            i_close_master();
    }

    // Viewer side (session strand): moves the viewer to master (or none).
    void f_transfer_from(Derived* master) {
        if (master_) {
            Derived* old = master_;
            master_ = nullptr;
            auto it = std::find(old->viewers_.begin(), old->viewers_.end(), &self());
            if (it != old->viewers_.end()) old->viewers_.erase(it);
            if (old->viewers_.empty()) old->i_close_master();
            old->release();
        }
        if (master) {
            master_ = master;
            master->retain();
            master->viewers_.push_back(&self());
        }
    }

protected:
    shared_stream_tt(bool open, const open_cb_t& open_cb, const frame_cb_t& frames)
        : open_(open), open_cb_(open_cb), frame_cb_(frames) {}

    // Each answers the caller once; the callback is given up afterwards, as
    // a waiter bound into it may be gone.
    bool i_answer_open(const Reply& record, int code, bool now_answered) {
        open_cb_t answer;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (answered_) return false;
            answered_ = true;
            answer = std::move(open_cb_);
        }
        if (now_answered) {
            uint32_t opening = Derived::k_opening;
            state_.compare_exchange_strong(opening, Derived::k_answered);
        }
        answer.emit(record, code);
        return true;
    }

    void i_answer_close(unsigned int code) {
        result_cb_t answer;
        {
            std::lock_guard<std::mutex> g(lock_);
            answer = std::move(close_cb_);
        }
        answer.emit(code);
    }

    void i_open_self() {
        i_reset_open();
        // A placed stream that was stopped or refused asks again; an
        // unplaced one asks when the session places it.
        if (placed()) send_request(get_header(), body.get());
    }

    void i_close_master() {
        // Cleared, so that the next viewer of this stream asks the device again.
        open_.store(false);
        has_reply_ = false;
        close();
    }

    bool i_wanted() const {
        for (Derived* v : viewers_)
            if (v->wants() && v->alive()) return true;
        return false;
    }

    std::atomic<uint32_t> state_{Derived::k_opening};
    std::atomic<bool> open_;

    // The caller's request state, any thread.
    mutable std::mutex lock_;
    bool answered_ = false;
    open_cb_t open_cb_;
    result_cb_t close_cb_;
    const frame_cb_t frame_cb_;  // never changes: read per frame without the lock

    // Session strand only.
    Derived* master_ = nullptr;  // one reference
    bool unlinked_ = false;
    std::vector<Derived*> viewers_;  // link order, no references
    uint32_t master_code_ = 0;       // the open reply's status or the failure
    bool has_reply_ = false;         // a good open reply for the current request
    Reply kept_reply_{};

private:
    Derived& self() { return static_cast<Derived&>(*this); }

    void i_reset_open() {
        open_.store(true);
        state_.store(Derived::k_opening);
        master_code_ = 0;
        has_reply_ = false;
    }
};
