/*
 * Makes the given screen the app delegate's top view controller, doing nothing when there is no
 * delegate.
 */
#include "app/records/playback/record_ui_support.h"

#include "app/platform/navigation_controller.h"
#include "app/shell/core/QVAppDelegate.h"

namespace qv::app {

void mark_top_screen(qv::plat::Screen* screen) {
    if (QVAppDelegate* app = QVAppDelegate::sharedAppDelegate())
        app->setMyTopViewController(screen);
}

}  // namespace qv::app
