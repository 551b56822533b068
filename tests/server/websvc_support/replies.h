/*
 * Collects every reply or fault that a callback delivers into one list, guarded by a mutex, and
 * notifies a condition variable on each addition. A test hands out callbacks from reply or fault,
 * calls wait_for with the total count it expects, then reads a copy of the list through all. A
 * wait ends after fifteen seconds even if that count never arrives.
 */
#pragma once
// Records what web-service callbacks receive, from any thread, with bounded
// waits.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "bas/callback.h"

namespace websvc_test {

inline constexpr std::chrono::seconds k_reply_wait_limit{15};

struct reply_t {
    unsigned int code = 0;
    bool has_text = false;
    std::string text;
    std::string tag;  // which callback received it
};

class replies {
public:
    // A callback (without strand) that records (code, text) under tag.
    bas::callback<void(unsigned int, const char*)> reply(const std::string& tag = "") {
        // The lambda captures this, so the replies object must outlive every callback it hands
        // out.
        return [this, tag](unsigned int code, const char* text) { add(tag, code, text); };
    }
    bas::callback<void(int, const char*)> fault(const std::string& tag = "fault") {
        return [this, tag](int code, const char* text) {
            // A negative fault code wraps when cast, so -1 is stored as 4294967295.
            add(tag, static_cast<unsigned int>(code), text);
        };
    }

    bool wait_for(std::size_t n) {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, k_reply_wait_limit, [&] { return all_.size() >= n; });
    }
    std::vector<reply_t> all() {
        std::lock_guard<std::mutex> g(m_);
        return all_;
    }
    std::size_t size() {
        std::lock_guard<std::mutex> g(m_);
        return all_.size();
    }

private:
    void add(const std::string& tag, unsigned int code, const char* text) {
        std::lock_guard<std::mutex> g(m_);
        // has_text keeps a null text apart from an empty one, because text holds "" in both cases.
        all_.push_back({code, text != nullptr, text ? text : "", tag});
        cv_.notify_all();
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::vector<reply_t> all_;
};

}  // namespace websvc_test
