// The demo's sign-in: with the login screen still on top, signs in through
// the delegate with the name and password of the command line (on a
// background thread, as the SDK's calls block), rebuilds the session's
// collections and pushes the tab bar.

#include <atomic>
#include <memory>

#include "app/platform/background.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/registry.h"
#include "app/shell/core/QVAppDelegate.h"

namespace {

const bool registered = [] {
    qv::app::register_demo_step(20, "sign-in", [](qv::app::DemoContext& c) {
        QVAppDelegate* d = QVAppDelegate::sharedAppDelegate();
        if (d == nullptr) return false;
        if (c.nav->stack().size() > 1) {
            c.note = "already signed in";
            return true;
        }
        const auto& o = qv::app::launch_options();
        d->setLoginUserName(o.user);
        d->setLoginPass(o.password);
        auto done = std::make_shared<std::atomic<int>>(0);  // 0 running, 1 ok, 2 failed
        qv::plat::run_in_background([d, done] {
            bool ok = d->reconnectToServer();
            if (ok) {
                _USER_INFO* info = nullptr;
                if (sdk_server_get_user_info(d->Getmyserverid(), &info) == SDK_OK)
                    d->SetUserInfo(info);
                d->setDeviceActor(QVAppDelegate::rightsOfTree(d->GetTreeHandle(), 0));
            }
            done->store(ok ? 1 : 2);
        });
        c.wait_until([&] { return done->load() != 0; }, 0);
        if (done->load() != 1) {
            c.note = "sign-in refused or no answer from " + d->serverStr();
            return false;
        }
        d->showMainTabBar();
        c.note = QString("%1 device(s)").arg(d->AllDevice().size());
        return true;
    });
    return true;
}();

}  // namespace
