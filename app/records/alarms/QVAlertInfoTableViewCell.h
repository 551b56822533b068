#pragma once
// One row of the alarm list: the alarm's picture, device name, text, time and
// read state. A row is made once and filled again whenever its alarm
// changes, as a table reuses its cells: what did not change stays as it is,
// so the list never jumps and a picture the row shows is not asked for again.

#include <QImage>
#include <QWidget>
#include <functional>

#include "app/records/alarms/QVAlarmInfo.h"

class QLabel;

namespace qv::app {

class QVAlarmPictureView;

class QVAlertInfoTableViewCell : public QWidget {
public:
    // The cell of the list's row `row` (its tag).
    explicit QVAlertInfoTableViewCell(int row, QWidget* parent = nullptr);

    // Shows alarm; placeholder stands until its picture arrives.
    void setAlarm(const QVAlarmInfo& alarm, const QImage& placeholder);

    // The picture was tapped, with the image it shows now.
    std::function<void(int row, const QImage& current)> onPictureTap;

private:
    const int row_;
    QVAlarmPictureView* picture_;
    QLabel* name_;
    QLabel* content_;
    QLabel* date_;
};

}  // namespace qv::app
