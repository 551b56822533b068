#include "bind_flow.h"

#include "app/live/tree/tree_session.h"
#include "app/platform/background.h"
#include "app/platform/timeout_race.h"
#include "app/platform/ui_thread.h"
#include "app/shell/core/binding_calls.h"

namespace qv::adddevice {
namespace {

void relabel(const QPointer<qv::plat::ProgressHud>& busy, const char* text) {
    qv::plat::post([busy, text] {
        if (busy) busy->setLabel(QString::fromUtf8(text));
    });
}

}  // namespace

void start_bind(const BindRequest& request, std::chrono::milliseconds limit,
                QPointer<qv::plat::ProgressHud> busy, std::function<void(bool ok)> on_result,
                std::function<void()> on_timeout) {
    auto race = qv::plat::TimeoutRace::start(limit, std::move(on_timeout));
    qv::plat::run_in_background([request, limit, race, busy, on_result = std::move(on_result)] {
        auto& session = qv::tree::tree_session();
        // The bind requests run against the form's limit, the new sign-in
        // against the login's.
        bool signed_in_again = false;
        qv::app::BindWatch watch;
        watch.sending = [&] {
            if (!signed_in_again) return !race->claimed();  // the limit armed at the start
            relabel(busy, k_binding_label);
            return race->rearm(limit);
        };
        watch.answered = [&] { return race->hold(); };
        watch.restoring = [&] {
            signed_in_again = true;
            race->rearm(k_sign_in_limit);
            relabel(busy, k_signing_in_label);
        };
        int id = 0;
        const bool ok = session.bindDevice(request.sn, request.key, &id, &watch) == 0;
        if (ok) {
            // Bound, whichever came first: the camera gets its name. A failed
            // rename still leaves the camera bound: not reported.
            session.renameDevice(id, request.name);
            session.updateGroupOrDeviceData();
        }
        if (!race->claim()) return;  // the time-out came first
        qv::plat::post([on_result, ok] { on_result(ok); });
    });
}

}  // namespace qv::adddevice
