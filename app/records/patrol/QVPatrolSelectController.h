#pragma once
// The camera picker of the patrol and counting screens: "所有设备" and every
// device of the account by name, a search over the names, and the choice
// handed to the screen that opened the picker before it closes.

#include <QLineEdit>
#include <QListWidget>

#include "app/platform/screen.h"
#include "app/records/patrol/patrol_camera_list.h"

class QVPatrolSelectController : public qv::plat::Screen {
    Q_OBJECT
public:
    // devices: the rows after "所有设备"; by default every device of the
    // session whose serial number reads.
    explicit QVPatrolSelectController(QWidget* parent = nullptr);
    QVPatrolSelectController(const QList<QVPatrolCameraRow>& devices, QWidget* parent = nullptr);

    // Name and serial number of every device of the signed-in account.
    static QList<QVPatrolCameraRow> sessionDevices();

signals:
    // The chosen row: its text and its serial number ("" for all cameras).
    void deviceChanged(const QString& name, const QString& sn);

private:
    void show_rows(const QList<QVPatrolCameraRow>& rows);
    void choose(QListWidgetItem* item);

    QVPatrolCameraList cameras_;
    QLineEdit* search_;
    QListWidget* list_;
};
