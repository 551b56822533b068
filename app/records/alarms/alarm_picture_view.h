#pragma once
// The picture of an alarm row: a label that reports a tap (press and release
// inside it) and keeps the tap from reaching the row below.

#include <QLabel>
#include <functional>

namespace qv::app {

class QVAlarmPictureView : public QLabel {
public:
    explicit QVAlarmPictureView(QWidget* parent = nullptr);
    std::function<void()> onTap;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace qv::app
