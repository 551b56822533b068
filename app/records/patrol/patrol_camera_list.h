#pragma once
// The rows of the camera picker: "所有设备" (all cameras, the empty serial
// number) and then every device by name, each row with its own serial number,
// so two cameras of one name still choose themselves.

#include <QList>
#include <QString>

struct QVPatrolCameraRow {
    QString name;
    QString sn;
    bool operator==(const QVPatrolCameraRow&) const = default;
};

class QVPatrolCameraList {
public:
    static QString allDevices() { return QStringLiteral("所有设备"); }

    // devices: name and serial number of every device, in order.
    explicit QVPatrolCameraList(const QList<QVPatrolCameraRow>& devices);

    const QList<QVPatrolCameraRow>& rows() const { return rows_; }
    // The rows whose name holds text (case-sensitive; serial numbers are not
    // searched).
    QList<QVPatrolCameraRow> search(const QString& text) const;

private:
    QList<QVPatrolCameraRow> rows_;
};
