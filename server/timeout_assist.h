#pragma once
// The transport's guard: one wait at a time on the transport's strand. When
// it expires it closes the socket, which makes the pending connect, write or
// read complete with an error; that completion then sees the flag and
// reports a time-out instead.

#include "bas/active_object.h"
#include "bas/callback.h"
#include "bas/net/socket_ref.h"
#include "bas/timer.h"

class timeout_assist_t : public bas::active_object_tt<timeout_assist_t> {
public:
    timeout_assist_t();
    ~timeout_assist_t();

    void set_time_strand(strand_r s) { set_strand(s); }
    // Replaces a pending wait. callback may be null; it is held until the
    // next start or the guard's end.
    void time_start(int ms, callback_m* callback, socket_r socket);
    // A cancelled wait never reaches on_timeout; the flag is left as it is.
    void time_cancel();
    bool get_timeout_status() const { return timed_out_; }
    void on_timeout(socket_r socket);

private:
    bas::callback<void()> stored_;
    timer_r timer_;
    bool timed_out_ = false;
};
