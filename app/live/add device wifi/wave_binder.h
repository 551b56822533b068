#pragma once
// Binding the cameras that answer on the local network while the set-up
// sound plays. Every new serial number is tried once, in order of first
// answer, one binding request at a time; the first successful binding takes
// the search (closing it exactly once), names the camera after its serial
// number and reports the success. A camera already in the account is not
// bound again: any camera on the network may answer, and binding one the
// user did not just set up would hand it to this account by accident. Any
// host can answer as often as it likes, so only the first
// k_max_answers_considered serial numbers are considered.
//
//   SDK search thread:  on_answer(a) -> new SN, under the bound? -> queue it;
//                        no drain running? -> spawn(drain)
//   drain (one thread at a time): for each queued answer in order:
//                        search open? -> bind -> ok? -> take_search() once
//                        -> rename(id, sn) -> on_success()
// mutex_ guards seen_, queue_ and draining_; no call leaves the binder under it.

#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace qv::wifi {

// One camera's answer: serial number, address, port, device key, name.
struct WaveAnswer {
    QString sn;
    QString ip;
    int port = 0;
    QString key;
    QString name;
};

struct WaveBinderIo {
    std::function<bool(const QString& sn)> in_account;
    // 0 on success with *id set.
    std::function<int(const QString& sn, const QString& key, int* id)> bind;
    std::function<void(int id, const QString& name)> rename;
    std::function<bool()> search_open;
    // Closes the search; true only for the caller that closed it.
    std::function<bool()> take_search;
    std::function<void(std::function<void()>)> spawn;
    std::function<void()> on_success;
    std::function<void(const QString& line)> log;
};

// Made with std::make_shared: each bind thread holds the binder.
class WaveBinder : public std::enable_shared_from_this<WaveBinder> {
public:
    // Far more cameras than one set-up meets on a home's or shop's
    // network; beyond it the answers are a flood and are dropped.
    static constexpr size_t k_max_answers_considered = 64;

    explicit WaveBinder(WaveBinderIo io) : io_(std::move(io)) {}

    // From the search thread: a camera answered.
    void on_answer(const WaveAnswer& answer);

private:
    void drain();
    void bind(const WaveAnswer& answer);

    WaveBinderIo io_;
    std::mutex mutex_;
    std::set<QString> seen_;
    std::deque<WaveAnswer> queue_;
    bool draining_ = false;
};

}  // namespace qv::wifi
