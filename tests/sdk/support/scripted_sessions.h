#pragma once
// Device sessions whose login is scripted: every login the interface starts
// is recorded with the login and connection records it carries, and is
// answered at once with a chosen code, so a test sees exactly what a node or
// LAN login asks the connection layer for.

#include <mutex>
#include <vector>

#include "bas/mem.h"
#include "device_proxy/pu_proxy.h"
#include "sdk/device_session.h"

namespace sdk_test {

struct recorded_login {
    auth_info_t auth;
    connect_info_t connection;
};

class scripted_sessions {
public:
    explicit scripted_sessions(int answer) : answer_(answer) {
        current() = this;
        previous_ = device_set_session_factory(&make);
    }
    ~scripted_sessions() {
        device_set_session_factory(previous_);
        current() = nullptr;
    }
    scripted_sessions(const scripted_sessions&) = delete;
    scripted_sessions& operator=(const scripted_sessions&) = delete;

    std::vector<recorded_login> logins() const {
        std::lock_guard<std::mutex> g(m_);
        return logins_;
    }
    int made() const {
        std::lock_guard<std::mutex> g(m_);
        return made_;
    }

private:
    static scripted_sessions*& current() {
        static scripted_sessions* s = nullptr;
        return s;
    }
    static pu_proxy_t* make() {
        scripted_sessions* self = current();
        {
            std::lock_guard<std::mutex> g(self->m_);
            ++self->made_;
        }
        return mem_create_object<pu_proxy_t>(session_login_t{&start, self});
    }
    static void start(void* context, const auth_info_t& auth, const connect_info_t& connection,
                      const session_login_result_t& result) {
        auto* self = static_cast<scripted_sessions*>(context);
        {
            std::lock_guard<std::mutex> g(self->m_);
            self->logins_.push_back({auth, connection});
        }
        result.emit(self->answer_, retained<socket_r>(), 0, 0, 0);
    }

    int answer_;
    device_session_factory_t previous_;
    mutable std::mutex m_;
    std::vector<recorded_login> logins_;
    int made_ = 0;
};

}  // namespace sdk_test
