// Runs the road once, prints what it did as it goes and the figures at the
// end, and leaves the snapshot and the recording in the folder given as the
// only argument.

#include <iostream>

#include "e2e/road.h"

namespace {

void print_figures(const road::report_t& r, std::ostream& out) {
    out << "run: figures: " << r.devices << " device(s); live video " << r.frames_received << "/"
        << r.frames_sent << " frames received, " << r.frames_decoded << " decoded ("
        << r.picture_width << "x" << r.picture_height << "), " << r.frames_recorded << " recorded, "
        << r.frames_played << " played back; sound " << r.audio_received << "/" << r.audio_sent
        << " frames (" << r.audio_pcm_bytes << " PCM bytes); talk " << r.talk_at_camera << "/"
        << r.talk_sent << " frames at the camera; pan-tilt-zoom " << r.ptz_at_camera << "/"
        << r.ptz_sent << " steps at the camera; areas " << (r.areas_armed ? "armed" : "not armed")
        << ", " << r.arming_at_camera << " arming request(s) at the camera; " << r.records_found
        << " recording(s) found, " << r.playback_frames << " frames played remotely"
        << (r.playback_ended ? " to the end" : "") << "; " << r.alarms << " alarm(s)\n";
    if (r.snapshot_bytes > 0) out << "run: written: " << r.snapshot_path << "\n";
    if (r.frames_recorded > 0) out << "run: written: " << r.recording_path << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: qv_road <output folder>\n";
        return 2;
    }
    const road::report_t r = road::road_t(argv[1], std::cout).run();
    print_figures(r, std::cout);
    std::cout << (r.ok() ? "run: done\n" : "run: the road failed\n");
    return r.ok() ? 0 : 1;
}
