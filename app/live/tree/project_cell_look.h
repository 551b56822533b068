#pragma once
// How a device-tree cell is decorated for its row: frames by level, the
// icon by type and state, and the background colour from one counter shared
// by every cell of the process (so a row's colour follows the drawing order).

#include <QRect>
#include <QString>

namespace qv::tree {

struct ProjectCellLook {
    QRect label;
    QRect icon;
    QRect marker;
    QString iconImage;        // empty: unchanged
    QString backgroundImage;  // empty: unchanged
    bool statisticsVisible = false;
    bool decorated = false;  // false for channels and unknown types
};

// Advances the shared colour counter once per call, whatever the type.
ProjectCellLook project_cell_look(unsigned long long rowLevel, int type, bool online, bool expanded,
                                  int wrapperLevel);
// The colour counter, for tests that start from a known state.
void reset_cell_colour_counter();

}  // namespace qv::tree
