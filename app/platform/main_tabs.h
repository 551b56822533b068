#pragma once
// The tab bar shown after sign-in, built from the registered tab entries.

#include "app/platform/tab_bar_controller.h"

namespace qv::app {

qv::plat::TabBarController* make_main_tab_bar();

}  // namespace qv::app
