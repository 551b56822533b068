#pragma once
// The ways the add-device menu offers, set by their own areas at start-up.

#include <functional>

namespace qv::plat {
class Screen;
}

namespace qv::adddevice {

struct AddDeviceLinks {
    std::function<qv::plat::Screen*()> wifiSetup;  // sound-wave set-up
    std::function<qv::plat::Screen*()> byCode;     // scanned code
};

AddDeviceLinks& add_device_links();

// After a camera was added and the user asked for the list: the session is
// signed in again off the UI thread, the tree screen that presented the flow
// rebuilds its rows, and the whole flow closes (also when the re-login
// failed). from: any screen of the flow.
void finish_add_flow(qv::plat::Screen* from);

}  // namespace qv::adddevice
