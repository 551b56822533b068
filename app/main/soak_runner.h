#pragma once
// The long run of scripts/soak --app: signs in with the demo walk's own
// steps, then for the given minutes keeps one live view open, and every few
// minutes leaves it for a recorded-video playback and the alarm list before
// opening it again. Everything runs on the UI thread, through the same
// steps a demo walk takes, so the window is driven as a user drives it.
//
// One line on standard output every report period, for the script to read:
//   soak-app: t=<s> screen=<name> pictures=<drawn since the last line>
//             ui_gap_ms=<largest gap between UI-thread ticks since then>
//             heap_used_kib=<heap held in use> heap_free_kib=<kept free>
// and "soak-app: FAILED <why>" when a step fails or the picture stops. The
// exit code is 0 when the whole run went through, 1 otherwise.

#include <QString>

namespace qv::app {

class MainWindow;

// live_only keeps the live view open for the whole run (no playback, no
// alarm list): a measurement of what one live view costs.
int run_soak(MainWindow& window, int minutes, bool live_only = false);

// A measuring walk instead of the long run's cycle: after the sign-in, its
// phases in order, each "idle", "live" or "playback" with its seconds,
// separated by commas ("idle:60,live:600,idle:120,playback:600"). Idle
// waits at the device tree with nothing of the walk ticking; a playback
// needs a live view before it (which records what the record list opens).
int run_soak_walk(MainWindow& window, const QString& walk);

}  // namespace qv::app
