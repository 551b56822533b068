#pragma once
// Collectors for the reports of the login arbiter and of the single paths:
// every report is kept in arrival order, with its socket held, and a test
// waits (bounded) for a number of them.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bas/callback.h"
#include "bas/net/socket_ref.h"
#include "bas/retained.h"
#include "bas/support/wait.h"

namespace connect_test {

struct login_report_t {
    int err;
    retained<socket_r> socket;
    int version;
    int more;
    int type;
};

// The reports of one kind, in arrival order.
template <class Report>
class report_list {
public:
    int count() {
        std::lock_guard<std::mutex> g(m_);
        return static_cast<int>(reports_.size());
    }
    bool wait(int n) {
        return test_support::wait_until([&] { return count() >= n; });
    }
    Report at(int i) {
        std::lock_guard<std::mutex> g(m_);
        return reports_.at(static_cast<size_t>(i));
    }
    void clear() {
        std::lock_guard<std::mutex> g(m_);
        reports_.clear();
    }

protected:
    void add(Report r) {
        std::lock_guard<std::mutex> g(m_);
        reports_.push_back(std::move(r));
    }

private:
    std::mutex m_;
    std::vector<Report> reports_;
};

class login_reports : public report_list<login_report_t> {
public:
    bas::callback<void(int, retained<socket_r>, int, int, int)> callback() {
        return bas::callback<void(int, retained<socket_r>, int, int, int)>(
            [this](int err, retained<socket_r> s, int version, int more, int type) {
                add({err, s, version, more, type});
            });
    }
};

// (error, socket, path type, need login, text) of one path.
struct path_report_t {
    int err;
    retained<socket_r> socket;
    int type;
    int need_login;
    bool has_text;
    std::string text;
};

class path_reports : public report_list<path_report_t> {
public:
    bas::callback<void(int, socket_r, int, int, const char*)> callback() {
        return bas::callback<void(int, socket_r, int, int, const char*)>([this](int err, socket_r s,
                                                                                int type,
                                                                                int need_login,
                                                                                const char* text) {
            add({err, retained<socket_r>(s), type, need_login, text != nullptr, text ? text : ""});
        });
    }
};

}  // namespace connect_test
