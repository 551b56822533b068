#pragma once
// The account screens the login screen opens, each the root of its own
// modal navigation.
namespace qv::plat {
class Screen;
}

namespace qv::app {

plat::Screen* makeRegisterScreen();
plat::Screen* makeRetrievePassScreen();

}  // namespace qv::app
