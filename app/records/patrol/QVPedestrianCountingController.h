#pragma once
// The pedestrian-counting screen: people in (blue) and out (red) per day at
// one camera or all, as a line chart with a check box per line, and the
// range's totals. The range comes from the date-range panel (at most 31
// days), the camera from the picker; every change fetches again, off the UI
// thread.

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

#include "app/platform/latest_request.h"
#include "app/platform/screen.h"
#include "app/records/patrol/QVDateRangeChoice.h"
#include "app/records/patrol/QVShopPatrol.h"
#include "app/records/patrol/patrol_views.h"
#include "app/records/patrol/pedestrian_series.h"

class QVDateRangePanel;

class QVPedestrianCountingController : public qv::plat::Screen {
    Q_OBJECT
public:
    explicit QVPedestrianCountingController(QWidget* parent = nullptr);
    explicit QVPedestrianCountingController(QVShopPatrol& patrol, QWidget* parent = nullptr);

    QString startTime() const { return startTime_; }
    QString endTime() const { return endTime_; }
    QString sn() const { return sn_; }
    // What the chart shows now.
    const QVPedestrianChart& chart() const { return shown_; }
    int plotCount() const;
    bool loading() const { return fetch_.running(); }

    void chooseCamera();
    void datePicker();
    // Fetches the day counts and draws them.
    void drawBrokenLine();

signals:
    void drawn();

private:
    void draw(const QVPedestrianChart& c);

    QVShopPatrol& patrol_;
    QString sn_, startTime_, endTime_;
    QVDateRangeChoice dates_{true};
    QPointer<QVDateRangePanel> panel_;
    QVPedestrianChart shown_;
    // Only the newest fetch draws: an older one ending later must not
    // replace a newer choice.
    qv::plat::LatestRequest fetch_;

    QWidget* optionBar_;
    QVShopPatrolOptionCell* options_[2] = {};
    QChart* chart_;
    QChartView* chartView_;
    QLabel* totals_;
    QCheckBox* inBox_;
    QCheckBox* outBox_;
};
