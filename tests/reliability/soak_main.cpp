// The soak run: four cameras' live video, talk, remote playback and platform
// polling through the interface for the given minutes (10 unless told),
// with a short line a minute. Prints the resident set once the run is warm
// (after the first minute, or half the run when shorter) and at the end, the
// frames received, the reconnects and the largest strand queue, and fails
// when the resident set grew by more than 10 % in between, when a camera's
// frames stopped, or when any call failed.
//
//   qv_soak [minutes]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bas/strand.h"
#include "reliability/support/soak_load.h"
#include "reliability/support/soak_peers.h"
#include "reliability/support/soak_rss.h"
#include "reliability/support/soak_watch.h"

namespace {

using clock_type = std::chrono::steady_clock;
using seconds_d = std::chrono::duration<double>;

// The growth of the resident set between the warm start and the end that
// still passes: caches and pools have filled by then, so a steady client
// stays well inside it.
constexpr double k_rss_growth_limit = 0.10;
constexpr std::chrono::seconds k_warm_up{60};
constexpr std::chrono::seconds k_minute{60};
// How often the frames are looked at for a stall.
constexpr std::chrono::seconds k_watch_period{1};
// Talk frames handed over just before the end reach the camera within a few
// round trips; this bound only keeps a lost frame from hanging the run.
constexpr std::chrono::seconds k_talk_drain_limit{30};

void say(const std::string& line) {
    std::printf("soak: %s\n", line.c_str());
    std::fflush(stdout);
}

std::string mib(long bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", soak::mebibytes(bytes));
    return text;
}

std::string clock_text(seconds_d t) {
    char text[48];
    const long s = static_cast<long>(t.count());
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

// The talk frames the camera has taken, once every one handed over has
// arrived or the bound has passed.
long talk_delivered(soak::fleet_t& fleet, long sent) {
    const auto deadline = clock_type::now() + k_talk_drain_limit;
    for (;;) {
        const long got =
            static_cast<long>(fleet.camera(soak::k_talk_camera).received(0x0302).size());
        if (got >= sent || clock_type::now() >= deadline) return got;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const double minutes = argc > 1 ? std::strtod(argv[1], nullptr) : 10.0;
    if (argc > 2 || !(minutes > 0)) {
        std::fprintf(stderr, "usage: qv_soak [minutes]\n");
        return 2;
    }
    const seconds_d run(minutes * 60.0);
    const seconds_d warm = std::min<seconds_d>(k_warm_up, run / 2);

    strand_queue_tracking(true);
    if (sdk_init() != SDK_OK) {
        say("FAILED: the SDK did not start");
        return 1;
    }
    soak::fleet_t fleet;
    if (const std::string why = fleet.start(); !why.empty()) {
        say("FAILED: " + why);
        return 1;
    }
    soak::load_t load(fleet);
    if (const std::string why = load.start(); !why.empty()) {
        say("FAILED: " + why);
        return 1;
    }
    fleet.start_pacing();
    const int first_logins = fleet.logins();
    say(std::to_string(soak::k_cameras) + " cameras live at 25 fps, talk, playback and platform " +
        "polling for " + clock_text(run) + " (RSS limit +10% after " + clock_text(warm) + ")");

    std::vector<std::string> failures;
    soak::stall_watch_t watch(load);
    const auto start = clock_type::now();
    long rss_start = -1;
    auto next_progress = start + k_minute;
    for (auto next = start + k_watch_period;; next += k_watch_period) {
        std::this_thread::sleep_until(
            std::min(next, start + std::chrono::duration_cast<clock_type::duration>(run)));
        const auto now = clock_type::now();
        if (rss_start < 0 && now - start >= warm) rss_start = soak::resident_bytes();
        if (const int stalled = watch.check(); stalled >= 0) {
            failures.push_back("the frames of " + soak::camera_sn(stalled) + " stopped for " +
                               std::to_string(soak::k_stall_limit.count()) + " s");
            break;
        }
        if (now - start >= run) break;
        if (now >= next_progress) {
            next_progress += k_minute;
            say(clock_text(now - start) + "  frames " + std::to_string(load.frames()) + "  rss " +
                mib(soak::resident_bytes()) + "  queue " +
                std::to_string(strand_queue_high_water()) + "  reconnects " +
                std::to_string(fleet.logins() - first_logins));
        }
    }
    const long rss_end = soak::resident_bytes();
    const int reconnects = fleet.logins() - first_logins;
    const long queue = strand_queue_high_water();
    const long frames = load.frames();
    load.stop_work();
    const long talk_got = talk_delivered(fleet, load.talk_sent());
    load.close();
    fleet.stop_pacing();

    std::string per_camera;
    for (int i = 0; i < soak::k_cameras; ++i) per_camera += " " + std::to_string(load.frames(i));
    const double growth = rss_start > 0 ? static_cast<double>(rss_end - rss_start) / rss_start : 0;
    char growth_text[32];
    std::snprintf(growth_text, sizeof growth_text, "%+.1f%%", growth * 100.0);
    if (rss_start < 0)
        say("RSS start not taken (the run ended before " + clock_text(warm) + "), end " +
            mib(rss_end));
    else
        say("RSS start " + mib(rss_start) + " (at " + clock_text(warm) + "), end " + mib(rss_end) +
            " (" + growth_text + ")");
    say("frames received " + std::to_string(frames) + " (per camera" + per_camera + ")");
    say("reconnects " + std::to_string(reconnects) + " (live-stream failure reports " +
        std::to_string(load.stream_failures()) + ")");
    say("largest queue depth " + std::to_string(queue) + " (callbacks waiting on one strand)");
    say("playbacks " + std::to_string(load.playbacks()) + " (" +
        std::to_string(load.playback_frames()) + " frames), talk frames " +
        std::to_string(load.talk_sent()) + " sent / " + std::to_string(talk_got) +
        " at the camera, platform polls " + std::to_string(load.polls()));

    if (rss_start > 0 && growth > k_rss_growth_limit)
        failures.push_back(std::string("the resident set grew by ") + growth_text);
    if (frames == 0) failures.push_back("no live frame arrived");
    if (load.stream_failures()) {
        std::string per;
        for (int i = 0; i < soak::k_cameras; ++i)
            per += " " + std::to_string(load.stream_failures(i));
        failures.push_back("live streams reported failures (per camera" + per + "), last 0x" +
                           soak::failures_t::hex(static_cast<int>(load.last_stream_failure())));
    }
    for (const soak::failures_t* f :
         {&load.talk_failures(), &load.playback_failures(), &load.poll_failures()})
        if (f->count())
            failures.push_back(std::to_string(f->count()) + " failed call(s), last: " + f->last());
    if (talk_got < load.talk_sent())
        failures.push_back(std::to_string(load.talk_sent() - talk_got) +
                           " talk frames never reached the camera");
    if (load.playbacks() == 0) failures.push_back("no playback ran to its end");
    for (const std::string& f : failures) say("FAILED: " + f);
    say(failures.empty() ? "passed" : "failed");
    return failures.empty() ? 0 : 1;
}
