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
// and "soak-app: FAILED <why>" when a step fails or the picture stops. The
// exit code is 0 when the whole run went through, 1 otherwise.

namespace qv::app {

class MainWindow;

// live_only keeps the live view open for the whole run (no playback, no
// alarm list): a measurement of what one live view costs.
int run_soak(MainWindow& window, int minutes, bool live_only = false);

}  // namespace qv::app
