/*
 * Builds the camera picker's rows, with the all-devices row first, and filters them by a
 * case-sensitive match against part of the name.
 */
#include "app/records/patrol/patrol_camera_list.h"

QVPatrolCameraList::QVPatrolCameraList(const QList<QVPatrolCameraRow>& devices) {
    rows_ << QVPatrolCameraRow{allDevices(), QString()};
    rows_ << devices;
}

QList<QVPatrolCameraRow> QVPatrolCameraList::search(const QString& text) const {
    QList<QVPatrolCameraRow> found;
    for (const auto& row : rows_)
        if (row.name.contains(text, Qt::CaseSensitive)) found << row;
    return found;
}
