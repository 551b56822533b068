/*
 * Holds the one process-wide set of add-device links, and closes the add flow after an add.
 * Closing the flow comes first; the session is then rebuilt off the UI thread, and the presenting
 * tree screen refreshes its rows.
 */
#include "add_device_links.h"

#include <QPointer>

#include "app/live/tree/QVExpandViewController.h"
#include "app/live/tree/tree_session.h"
#include "app/platform/background.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/ui_thread.h"

namespace qv::adddevice {

// A function-local static, so it is created on the first call and every call returns the same
// object.
AddDeviceLinks& add_device_links() {
    static AddDeviceLinks links;
    return links;
}

void finish_add_flow(qv::plat::Screen* from) {
    // The flow is a navigation presented modally: find it and its presenter.
    qv::plat::Screen* flow = from;
    // Climbs from the given screen through its parent widgets to the nearest Screen, until one has
    // a presenter; with none, nothing happens.
    while (flow != nullptr && flow->presentingScreen() == nullptr) {
        QWidget* p = flow->parentWidget();
        while (p != nullptr && qobject_cast<qv::plat::Screen*>(p) == nullptr) p = p->parentWidget();
        flow = qobject_cast<qv::plat::Screen*>(p);
    }
    if (flow == nullptr) return;
    QPointer<qv::plat::Screen> presenter(flow->presentingScreen());
    // Dismissed before the rebuild starts, so the flow closes even when the re-login fails.
    flow->dismiss(true);
    qv::plat::run_in_background([presenter] {
        if (!qv::tree::tree_session().reconnectAndRebuild()) return;
        qv::plat::post([presenter] {
            // Nothing is refreshed when the presenter is gone or is not the tree screen.
            if (auto* tree = qobject_cast<QVExpandViewController*>(presenter.data()))
                tree->RefreshExpandDisplayArray();
        });
    });
}

}  // namespace qv::adddevice
