// Runs the road once and leaves the snapshot and the recording in the
// folder given as the only argument.

#include <iostream>

#include "e2e/road.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: qv_road <output folder>\n";
        return 2;
    }
    const road::report_t r = road::road_t(argv[1], std::cout).run();
    std::cout << (r.ok() ? "run: done\n" : "run: the road failed\n");
    return r.ok() ? 0 : 1;
}
