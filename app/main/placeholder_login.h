#pragma once
// Stands at the root of the navigation until the login screen registers
// itself: the platform's address and the user's name, nothing to press.

#include "app/platform/screen.h"

namespace qv::app {

class PlaceholderLogin : public qv::plat::Screen {
    Q_OBJECT
public:
    explicit PlaceholderLogin(QWidget* parent = nullptr);
};

}  // namespace qv::app
