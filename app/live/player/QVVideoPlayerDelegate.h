#pragma once
// What the drawing view reports of a finished one-finger touch: a
// pan-tilt-zoom direction (1 up, 2 left, 3 down, 4 right) or the centre.

#include <vector>

namespace qv::player {

class QVVideoPlayerDelegate {
public:
    virtual ~QVVideoPlayerDelegate() = default;
    virtual void touchArea(long area) = 0;
    virtual void touchCentralArea() = 0;
    // The areas of one touch, in order (a corner gives two). A delegate that
    // acts on another thread overrides this to keep their order.
    virtual void touchAreas(const std::vector<int>& areas) {
        for (int a : areas) touchArea(a);
    }
};

}  // namespace qv::player
