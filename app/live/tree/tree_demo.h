#pragma once
// What the demo steps of the device screens share: the tree screen of the
// main tab bar (pushed on its own when no tab bar is up) and the way back to
// it between steps.

#include "app/platform/registry.h"

class QVExpandViewController;

namespace qv::tree {

// The tree screen on top, its tab selected; nothing when it cannot be made.
QVExpandViewController* demo_tree_screen(qv::app::DemoContext& c);
// Closes what earlier steps opened over the tree screen.
void demo_back_to_tree(qv::app::DemoContext& c);

}  // namespace qv::tree
