#include "bind_flow.h"

#include "app/live/tree/tree_session.h"
#include "app/platform/background.h"
#include "app/platform/timeout_race.h"
#include "app/platform/ui_thread.h"

namespace qv::adddevice {

void start_bind(const BindRequest& request, std::chrono::milliseconds limit,
                std::function<void(bool ok)> on_result, std::function<void()> on_timeout) {
    auto race = qv::plat::TimeoutRace::start(limit, std::move(on_timeout));
    qv::plat::run_in_background([request, race, on_result = std::move(on_result)] {
        auto& session = qv::tree::tree_session();
        int id = 0;
        // A lost session is signed in again inside the bind, under the same
        // time-out.
        const int r = session.bindDevice(request.sn, request.key, &id);
        if (!race->claim()) return;  // the time-out came first
        const bool ok = r == 0;
        if (ok) {
            // A failed rename still leaves the camera bound: not reported.
            session.renameDevice(id, request.name);
            session.updateGroupOrDeviceData();
        }
        qv::plat::post([on_result, ok] { on_result(ok); });
    });
}

}  // namespace qv::adddevice
