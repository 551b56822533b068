// The process-wide client: the signed-in account's platform handle and the
// overlay message come from the application delegate.
#include "app/records/patrol/QVShopPatrol.h"
#include "app/shell/core/QVAppDelegate.h"
#include "server/websvc_settings.h"

QVShopPatrol& QVShopPatrol::sharedShopPatrol() {
    // A function-local static: created once, on first use, by whichever
    // thread comes first; the others wait for it.
    static QVShopPatrol shared({[] { return QVAppDelegate::sharedAppDelegate()->Getmyserverid(); },
                                [](const QString& text) {
                                    QVAppDelegate::sharedAppDelegate()->ShowPostAlertMessage(text);
                                },
                                websvc_service_namespace()});
    return shared;
}
