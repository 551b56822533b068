#pragma once
// The stage (tests/app/stage) prints what it started, then "stage: ready";
// tests that start it wait for that line on the UI thread.

#include <QProcess>
#include <QString>

#include "tests/app/support/ui_wait.h"

namespace qv::test {

// Reads the stage's standard output until it says it is ready, it ends, or
// timeout_ms pass; everything it said. Ready when that contains
// "stage: ready".
inline QString wait_for_stage(QProcess& stage, int timeout_ms) {
    QString said;
    ui_wait_until(
        [&] {
            said += QString::fromUtf8(stage.readAllStandardOutput());
            return said.contains("stage: ready") || stage.state() == QProcess::NotRunning;
        },
        timeout_ms);
    return said;
}

}  // namespace qv::test
