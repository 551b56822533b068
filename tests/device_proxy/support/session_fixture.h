#pragma once
// A device session with a scripted login in place of the arbiter: the test
// sees every login the session starts and reports whatever it likes, with
// sockets connected to the simulated camera.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "bas/mem.h"
#include "device_proxy/pu_proxy.h"
#include "device_proxy/session_errors.h"
#include "net/support/device_peer.h"
#include "net/support/port_env.h"
#include "net/support/port_fixture.h"

namespace session_test {

class scripted_login {
public:
    struct start_t {
        auth_info_t auth;
        connect_info_t connection;
        session_login_result_t result;
    };

    ~scripted_login() { clear(); }

    session_login_t login() { return session_login_t{&scripted_login::start, this}; }

    // Reports this code from inside every start, as an arbiter does when no
    // path can run.
    void answer_at_once(int code) { at_once_ = code; }

    int starts() const {
        std::lock_guard<std::mutex> g(m_);
        return static_cast<int>(starts_.size());
    }
    bool wait_starts(int n) const {
        return wait_until([&] { return starts() >= n; });
    }
    start_t last() const {
        std::lock_guard<std::mutex> g(m_);
        return starts_.back();
    }

    // A report for the latest login.
    void report(int err, socket_r socket, int version, int more, int type) {
        session_login_result_t result = last().result;
        result.emit(err, retained<socket_r>(socket), version, more, type);
    }
    // A new connection to the camera, reported as logged in.
    bool report_connection(uint16_t port, int version, int more = 0, int type = 1) {
        socket_r s = connect_socket(port);
        if (!s.x_valid()) return false;
        report(0, s, version, more, type);
        s.release();
        return true;
    }
    // Drops the result callbacks, which hold the session. A login the
    // session starts afterwards (work queued before its close, such as a
    // re-login after the camera hung up as the test ended) is refused at
    // once, as a stopped arbiter would: a start nobody reports would hold
    // the session forever.
    void clear() {
        std::lock_guard<std::mutex> g(m_);
        starts_.clear();
        cleared_ = true;
    }

private:
    static void start(void* context, const auth_info_t& auth, const connect_info_t& connection,
                      const session_login_result_t& result) {
        auto* self = static_cast<scripted_login*>(context);
        int answer = self->at_once_;
        {
            std::lock_guard<std::mutex> g(self->m_);
            if (self->cleared_)
                answer = static_cast<int>(k_err_port_failed);
            else
                self->starts_.push_back(start_t{auth, connection, result});
        }
        if (answer) result.emit(answer, retained<socket_r>(), 0, 0, 0);
    }

    mutable std::mutex m_;
    std::vector<start_t> starts_;
    bool cleared_ = false;
    int at_once_ = 0;
};

// A session, its scripted login and the values its login callback got.
class session_fixture {
public:
    session_fixture() {
        strand_r::set_threads_count(2);
        session = mem_create_object<pu_proxy_t>(login.login());
    }
    ~session_fixture() { end(); }

    // Closes and releases the session; every login caller has had its
    // answer by then.
    void end() {
        if (!session) return;
        session->close();
        session->release();
        session = nullptr;
        EXPECT_TRUE(wait_until([&] { return auth_results.size() >= auth_calls_expected_; }))
            << "a login caller was never answered";
        release_commands();
        // A closed session takes no more reports; their callbacks go.
        login.clear();
    }

    void configure() {
        ASSERT_TRUE(session->set_auth_info("admin", "12345", "QV0123456789A", AUTH_TYPE_DEFAULT));
        ASSERT_TRUE(session->set_connect_info("127.0.0.1", 1, nullptr, 0, nullptr, 0, nullptr, 0,
                                              nullptr, 0, "QV0123456789A", 4, 1, 1));
    }
    void start_auth() {
        ++auth_calls_expected_;
        bas::callback<void(int)> cb([this](int code) { auth_results.add(code); });
        session->start_auth(cb);
    }
    // Logs in with one connection to the camera.
    void log_in(uint16_t port, int version, int type = 1) {
        configure();
        start_auth();
        ASSERT_TRUE(login.wait_starts(1));
        ASSERT_TRUE(login.report_connection(port, version, 0, type));
        ASSERT_TRUE(auth_results.wait_size(1));
        ASSERT_EQ(auth_results.values()[0], 0);
    }
    recorded_command* queue(uint32_t code) {
        auto* c = mem_create_object<recorded_command>(code);
        made_.push_back(c);
        session->post_add_command(c);
        return c;
    }
    void release_commands() {
        for (recorded_command* c : made_) {
            c->close();
            c->release();
        }
        made_.clear();
    }

    scripted_login login;
    pu_proxy_t* session = nullptr;
    event_log<int> auth_results;

private:
    std::size_t auth_calls_expected_ = 0;
    std::vector<recorded_command*> made_;
};

}  // namespace session_test
