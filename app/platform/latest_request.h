#pragma once
// The fetches of one list on a screen: the newest request wins. A fetch
// takes a ticket when it starts; its answer is shown only when the ticket is
// still the newest as the answer comes back, so a refresh is never followed
// by an older fetch's rows landing on top of it. While the newest fetch
// runs, running() is true and the widgets given to disable_while_running()
// are off, so two quick taps cannot ask for the same page twice.
//
// UI thread only. The screen owns it as a member; run() checks that the
// screen still lives before it touches the helper again.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "app/platform/background.h"
#include "app/platform/ui_thread.h"

namespace qv::plat {

class LatestRequest {
public:
    using Ticket = std::uint64_t;

    // Starts a request; every ticket handed out before is out of date.
    Ticket start();
    // The request of ticket t has answered. True when t is the newest (show
    // its answer); the newest answering ends running().
    bool finish(Ticket t);
    bool running() const { return running_; }

    // These widgets are disabled while a request runs, enabled otherwise.
    void disable_while_running(std::initializer_list<QWidget*> widgets);

    // Starts a request: work() on a new background thread, then, on the UI
    // thread, done(result) when owner (which owns this helper) still lives
    // and the request is still the newest.
    template <class Owner, class Work, class Done>
    void run(Owner* owner, Work work, Done done) {
        const Ticket ticket = start();
        QPointer<Owner> alive(owner);
        LatestRequest* self = this;
        run_in_background(
            [alive, self, ticket, work = std::move(work), done = std::move(done)]() mutable {
                auto result = std::make_shared<decltype(work())>(work());
                post([alive, self, ticket, done = std::move(done), result] {
                    if (alive && self->finish(ticket)) done(std::move(*result));
                });
            });
    }

private:
    void show_state();

    Ticket newest_ = 0;
    bool running_ = false;
    std::vector<QPointer<QWidget>> widgets_;
};

}  // namespace qv::plat
