// The soak run: four cameras' live video, talk, remote playback and platform
// polling through the interface for the given minutes (10 unless told),
// with a short line a minute. Takes the resident set once the run is warm
// (after the first 10 minutes, or half the run when shorter), prints its
// growth since then every 10 minutes and at the end, with the frames
// received, the reconnects and the largest strand queue, and fails when the
// resident set grew by 2 % or more from the warm mark to the end, when a
// camera's frames stopped, or when any call failed.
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

// The growth of the resident set between the warm mark and the end that
// still passes: caches and pools have filled by then, so a steady client
// stays flat, and 2 % of about 20 MiB is far less than one hour of even a
// small per-frame or per-call leak would add.
constexpr double k_rss_growth_limit = 0.02;
// Buffers, pools, the allocator's arenas and the event loop's queues reach
// their working size in the first minutes; growth is measured after this.
constexpr std::chrono::minutes k_warm_up{10};
// The resident set's figure is printed this often after the warm mark.
constexpr std::chrono::minutes k_rss_report_period{10};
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

std::string growth_text(long from, long to) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.2f%%",
                  from > 0 ? 100.0 * static_cast<double>(to - from) / from : 0.0);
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
        const long got = fleet.camera(soak::k_talk_camera).count_received(0x0302);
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
        "polling for " + clock_text(run) + " (RSS growth below +2% from " + clock_text(warm) +
        " to the end)");

    std::vector<std::string> failures;
    soak::stall_watch_t watch(load);
    const auto start = clock_type::now();
    long rss_start = -1;
    auto next_progress = start + k_minute;
    auto next_rss_report =
        start + std::chrono::duration_cast<clock_type::duration>(warm) + k_rss_report_period;
    for (auto next = start + k_watch_period;; next += k_watch_period) {
        std::this_thread::sleep_until(
            std::min(next, start + std::chrono::duration_cast<clock_type::duration>(run)));
        const auto now = clock_type::now();
        if (rss_start < 0 && now - start >= warm) {
            rss_start = soak::resident_bytes();
            say("RSS " + mib(rss_start) + " at " + clock_text(now - start) +
                ": the mark for the growth");
        }
        if (rss_start > 0 && now >= next_rss_report) {
            next_rss_report += k_rss_report_period;
            const long rss = soak::resident_bytes();
            say("RSS " + mib(rss) + " at " + clock_text(now - start) + " (" +
                growth_text(rss_start, rss) + " since " + clock_text(warm) + ")");
        }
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
    const std::string growth_figure = growth_text(rss_start, rss_end);
    if (rss_start < 0)
        say("RSS start not taken (the run ended before " + clock_text(warm) + "), end " +
            mib(rss_end));
    else
        say("RSS start " + mib(rss_start) + " (at " + clock_text(warm) + "), end " + mib(rss_end) +
            " (" + growth_figure + ")");
    say("frames received " + std::to_string(frames) + " (per camera" + per_camera + ")");
    say("reconnects " + std::to_string(reconnects) + " (live-stream failure reports " +
        std::to_string(load.stream_failures()) + ")");
    say("largest queue depth " + std::to_string(queue) + " (callbacks waiting on one strand)");
    say("playbacks " + std::to_string(load.playbacks()) + " (" +
        std::to_string(load.playback_frames()) + " frames), talk frames " +
        std::to_string(load.talk_sent()) + " sent / " + std::to_string(talk_got) +
        " at the camera, platform polls " + std::to_string(load.polls()));

    if (rss_start > 0 && growth >= k_rss_growth_limit)
        failures.push_back("the resident set grew by " + growth_figure);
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
