#pragma once
// The walk of scripts/run --demo: runs every registered demo step in order,
// saves the window after each as <dir>/<order>-<name>.png and prints one line
// per step. The exit code is the number of failed steps (0: all shown).

#include <QString>

namespace qv::app {

class MainWindow;

int run_demo(MainWindow& window, const QString& screens_dir);

}  // namespace qv::app
