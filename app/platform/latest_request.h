#pragma once
// The fetches of one list on a screen: the newest request wins. A fetch
// takes a ticket when it starts; its answer is shown only when the ticket is
// still the newest as the answer comes back, so a refresh is never followed
// by an older fetch's rows landing on top of it. While the newest fetch
// runs, running() is true and the widgets given to disable_while_running()
// are off, so two quick taps cannot ask for the same page twice.
//
// UI thread only; the screen owns it as a member, and an answer arriving
// after the screen went must not reach it.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <initializer_list>
#include <vector>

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

private:
    void show_state();

    Ticket newest_ = 0;
    bool running_ = false;
    std::vector<QPointer<QWidget>> widgets_;
};

}  // namespace qv::plat
