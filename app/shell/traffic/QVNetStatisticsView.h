#pragma once
// Today's, this week's and this month's traffic of the cellular and the
// Wi-Fi interface, refreshed every 3 seconds, with a clear button.
#include <QLabel>
#include <QPushButton>
#include <chrono>

#include "app/platform/screen.h"
#include "app/platform/timer.h"

namespace qv::app {

class QVTrafficService;

class QVNetStatisticsView : public plat::Screen {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kRefreshInterval{3};

    explicit QVNetStatisticsView(QVTrafficService& service, QWidget* parent = nullptr);

    void refreshLabText();
    void BtnGoBack();
    void BtnCleanNetStatistics();
    void CleanLabStatistics();
    bool refreshing() const { return refreshTimer_.active(); }

protected:
    void viewWillAppear() override;

private:
    QVTrafficService& service_;
    QLabel* labDayflow3G_;
    QLabel* labDayflowWifi_;
    QLabel* labWeekflow3G_;
    QLabel* labWeekflowWifi_;
    QLabel* labMonthflow3G_;
    QLabel* labMonthflowWifi_;
    QPushButton* btnClean_;
    QPushButton* btnBack_;
    plat::Timer refreshTimer_;
};

}  // namespace qv::app
