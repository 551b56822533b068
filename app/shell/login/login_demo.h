#pragma once
// The demo walk's sign-in, as a user signs in: the name and the password of
// the command line typed into the login screen's fields and the login
// button clicked, then the tab bar the login pushes waited for.

#include <functional>

#include "app/platform/registry.h"

namespace qv::app {

// True once the login's tab bar is up; the note says how many devices the
// account holds, or the login screen's failure text. while_running is
// called once the login has started (the progress shade is up).
bool demo_sign_in_as_user(DemoContext& c, const std::function<void()>& while_running = {});

}  // namespace qv::app
