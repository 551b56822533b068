#pragma once
// The screen fixture of the player's end-to-end tests, which link the real
// SDK rather than the double: the shared fixture's base and a toast check.

#include <QLabel>

#include "tests/app/support/screen_fixture_base.h"

namespace qv::player::test {

class RealSdkFixture : public qv::test::ScreenFixtureBase {
protected:
    // Whether a toast with that text is up (several may be).
    bool toast_shown(const QString& message) const {
        for (QLabel* l : find_all<QLabel>("toast_label"))
            if (l->text() == message) return true;
        return false;
    }
};

}  // namespace qv::player::test
