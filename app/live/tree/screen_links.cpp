/*
 * Hands out one ScreenLinks, made on first use and shared by every caller.
 */
#include "screen_links.h"

namespace qv::tree {

ScreenLinks& screen_links() {
    static ScreenLinks links;
    return links;
}

}  // namespace qv::tree
