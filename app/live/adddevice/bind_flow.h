#pragma once
// Binding one camera to the account from a form, raced by the form's
// time-out: exactly one of the binding's answer and the time-out finishes
// the add. A binding that answers after the time-out is neither renamed nor
// reported. The bind and rename run on the session object, which signs a
// session the platform lost in again once, within the same time-out.
//
//   UI thread:   start() -> race(limit) ---------------------> on_timeout()
//   background:  bind -> race.claim()? -> ok? rename, update -> post(on_result(ok))

#include <QString>
#include <chrono>
#include <functional>

namespace qv::adddevice {

struct BindRequest {
    QString sn;
    QString key;  // the device's password
    QString name;
};

// on_result(ok) and on_timeout() run on the UI thread; exactly one of them.
void start_bind(const BindRequest& request, std::chrono::milliseconds limit,
                std::function<void(bool ok)> on_result, std::function<void()> on_timeout);

}  // namespace qv::adddevice
