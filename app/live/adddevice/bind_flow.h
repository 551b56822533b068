#pragma once
// Binding one camera to the account from a form, raced by the form's
// time-out: exactly one of the binding's answer and the time-out finishes
// the add. The form's limit is the platform's time to answer the bind. When
// the platform lost the session, the question whether it did runs with the
// time-out held, the new sign-in has the login's own limit (the form's busy
// shade says what runs), and the bind made again on the new session has the
// form's whole limit again. A bind the platform accepts is always named, also
// when its answer came after the time-out, so no camera is left bound without
// its name; such a late bind is not reported, and once the time-out has come
// no bind is sent any more.
//
//   UI thread:   start() -> race(limit) -----------------------------------------> on_timeout()
//   background:  bind -> hold -> lost? -> rearm(sign-in limit) -> sign in again
//                -> rearm(limit) -> bind -> hold -> ok? rename, update
//                -> race.claim()? -> post(on_result(ok))

#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>

#include "app/platform/progress_hud.h"

namespace qv::adddevice {

struct BindRequest {
    QString sn;
    QString key;  // the device's password
    QString name;
};

// A new sign-in for the add may take as long as a login from the login
// screen.
inline constexpr std::chrono::seconds k_sign_in_limit{60};

// The busy shade's texts while the camera is bound and while a lost session
// is signed in again.
inline const char* const k_binding_label = "正在添加设备...";
inline const char* const k_signing_in_label = "正在重新登录...";

// on_result(ok) and on_timeout() run on the UI thread; exactly one of them.
// busy (may be null) is relabelled while the session is signed in again.
void start_bind(const BindRequest& request, std::chrono::milliseconds limit,
                QPointer<qv::plat::ProgressHud> busy, std::function<void(bool ok)> on_result,
                std::function<void()> on_timeout);

}  // namespace qv::adddevice
