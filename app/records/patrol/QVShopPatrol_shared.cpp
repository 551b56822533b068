// The process-wide client: the signed-in account's platform handle and the
// overlay message come from the application delegate (none before it exists:
// then nobody is signed in).
#include "app/records/patrol/QVShopPatrol.h"
#include "app/shell/core/QVAppDelegate.h"
#include "app/shell/core/session_call.h"
#include "server/websvc_settings.h"

namespace {

sdk_server_handle signed_in_server() {
    QVAppDelegate* d = QVAppDelegate::sharedAppDelegate();
    return d ? d->Getmyserverid() : nullptr;
}

void overlay_message(const QString& text) {
    if (QVAppDelegate* d = QVAppDelegate::sharedAppDelegate()) d->ShowPostAlertMessage(text);
}

}  // namespace

QVShopPatrol& QVShopPatrol::sharedShopPatrol() {
    // A function-local static: created once, on first use, by whichever
    // thread comes first; the others wait for it.
    static QVShopPatrol shared(
        {&signed_in_server, &overlay_message, websvc_service_namespace(), &qv::app::app_session});
    return shared;
}
