/*
 * Runs the guard's single timer. time_start stores the callback, clears the flag and arms a wait.
 * When that wait expires, on_timeout sets the flag, closes the socket and emits the stored
 * callback.
 */
#include "server/timeout_assist.h"

#include "bas/retained.h"

timeout_assist_t::timeout_assist_t() {
    timer_.x_new_instance();
}

timeout_assist_t::~timeout_assist_t() {
    timer_.cancel();
    timer_.release();
}

void timeout_assist_t::time_start(int ms, callback_m* callback, socket_r socket) {
    stored_ = bas::callback<void()>(callback);
    timed_out_ = false;
    retained<timeout_assist_t*> self(this);
    retained<socket_r> held(socket);
    bas::callback<void()> expired([self, held] { self.get()->on_timeout(held.get()); });
    // The expiry runs on the guard's own strand, the one given through set_time_strand.
    expired.set_strand(get_strand());
    timer_.wait(ms, expired);
}

void timeout_assist_t::time_cancel() {
    timer_.cancel();
}

void timeout_assist_t::on_timeout(socket_r socket) {
    timed_out_ = true;
    if (socket) socket.close_socket();
    const bas::callback<void()> stored(stored_);
    stored.emit();
}
