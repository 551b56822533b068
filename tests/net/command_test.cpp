// Commands used from application threads while the session's strand places,
// clears and closes them: sends and closes race with clearing and rebinding.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "net/net_port.h"
#include "net/support/port_fixture.h"

namespace {

using namespace session_test;

// Four sender threads call send_request and read state on eight commands. Meanwhile the main
// thread makes the peer close the connection twenty times, rebinding the port and placing the
// commands again each round, and then two threads close every command at once. At the end every
// command must be dead, unplaced and finished, and the port must hold none.
TEST(CommandThreads, SendsAndClosesRaceWithClearing) {
    strand_count_guard strands;
    {
        device_peer peer(plain_peer<qv_v2_protocol>());
        ASSERT_TRUE(peer.started()) << peer.error();
        port_fixture<net::net_port_tt<qv_v2_protocol>> f;
        ASSERT_TRUE(f.bind(peer.port()));

        std::vector<recorded_command*> commands;
        for (int i = 0; i < 8; ++i) commands.push_back(mem_create_object<recorded_command>(0x0401));
        auto place_all = [&] {
            // Placement runs on the strand. Only live, unplaced commands are added, so repeating
            // it after a rebind adds no duplicates.
            run_on(f.strand, [&] {
                for (recorded_command* c : commands)
                    if (c->alive() && !c->placed()) f.port->i_add_command(retained<command_t*>(c));
            });
        };
        place_all();

        std::atomic<bool> stop{false};
        std::vector<std::thread> senders;
        // Joined on every way out of this scope.
        struct joiner {
            std::atomic<bool>& stop;
            std::vector<std::thread>& threads;
            // If an ASSERT returns early, this stops and joins the senders; destroying a joinable
            // std::thread would terminate the program.
            ~joiner() {
                stop = true;
                for (std::thread& t : threads)
                    if (t.joinable()) t.join();
            }
        } join_senders{stop, senders};
        for (int t = 0; t < 4; ++t) {
            senders.emplace_back([&, t] {
                for (unsigned i = 0; !stop; ++i) {
                    // The offset t spreads the four senders over different commands at any moment.
                    recorded_command* c = commands[(i + t) % commands.size()];
                    c->send_request(c->get_header(), nullptr);
                    (void)c->placed();
                    (void)c->active_time();
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            });
        }
        for (int round = 0; round < 20; ++round) {
            peer.act("close", round + 1);
            // Each close must show up as one more error before the port is rebound.
            ASSERT_TRUE(f.errors.wait_size(static_cast<std::size_t>(round + 1)));
            ASSERT_TRUE(f.bind(peer.port()));
            place_all();
        }
        // Closing from several threads while the senders go on.
        std::vector<std::thread> closers;
        for (int t = 0; t < 2; ++t)
            closers.emplace_back([&] {
                for (recorded_command* c : commands) c->close();
            });
        for (std::thread& t : closers) t.join();
        stop = true;
        for (std::thread& t : senders) t.join();
        // Emptied so that the joiner finds no threads left to join.
        senders.clear();

        for (recorded_command* c : commands) {
            EXPECT_FALSE(c->alive());
            EXPECT_FALSE(c->placed());
            EXPECT_TRUE(c->finished());
        }
        // Starts at 1 so the wait cannot pass before the strand has reported the real count.
        std::size_t placed = 1;
        ASSERT_TRUE(wait_until([&] {
            run_on(f.strand, [&] { placed = f.port->i_placed_count(); });
            return placed == 0;
        }));
        // Each command's reference from mem_create_object is dropped only once the port holds none
        // of them.
        for (recorded_command* c : commands) c->release();
    }
    // Every strand created in the scope must be gone once the fixture and the peer are destroyed.
    EXPECT_TRUE(strands.back());
}

}  // namespace
