#pragma once
// A row of the device tree and group list: icon, marker, name and counts,
// the background of its colour, and a delete button where the row may be
// deleted (the desktop's stand-in for the phone's swipe).

#include <QPushButton>

#include "device_rows_controller.h"

class QLabel;

class QVTheProjectCell : public QPushButton {
    Q_OBJECT
public:
    QVTheProjectCell(int row, const qv::tree::RowView& view, QWidget* parent = nullptr);

    static constexpr int k_row_height = 49;

signals:
    void deleteRequested(int row);

private:
    QLabel* myiamgeView_;
    QLabel* imagepoint_;
    QLabel* cellLabel_;
    QLabel* statistics_;
};
