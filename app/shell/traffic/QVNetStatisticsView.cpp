/*
 * Shows the traffic counters in a grid of labels, with rows for today, this week and this month
 * and columns for cellular and Wi-Fi. The labels are filled from the service's statistics when the
 * view is built, each time the screen appears, and on each timer tick while it is shown; going
 * back stops the timer. The clear button asks for confirmation, then clears the stored counts
 * through the service and zeroes the labels.
 */
#include "app/shell/traffic/QVNetStatisticsView.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "app/platform/dialogs.h"
#include "app/platform/navigation_controller.h"
#include "app/shell/session/shell_labels.h"
#include "app/shell/session/shell_session.h"
#include "app/shell/traffic/QVTrafficService.h"
#include "app/shell/traffic/traffic_units.h"

namespace qv::app {
namespace {

// A value cell, right-aligned under the right-aligned column headings, showing 0B until
// refreshLabText sets it.
QLabel* valueLabel(QWidget* parent, const char* name) {
    auto* l = new QLabel("0B", parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

}  // namespace

QVNetStatisticsView::QVNetStatisticsView(QVTrafficService& service, QWidget* parent)
    : Screen(parent), service_(service) {
    setObjectName("QVNetStatisticsView");
    setTitle("流量统计");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    btnBack_ = addHeader(this, column, "流量统计", [this] { BtnGoBack(); });

    auto* grid = new QGridLayout;
    // Row 0 holds the column headings, with an empty cell above the row titles in column 0.
    grid->addWidget(new QLabel("", this), 0, 0);
    grid->addWidget(new QLabel("移动网络", this), 0, 1, Qt::AlignRight);
    grid->addWidget(new QLabel("WiFi", this), 0, 2, Qt::AlignRight);
    labDayflow3G_ = valueLabel(this, "labDayflow3G");
    labDayflowWifi_ = valueLabel(this, "labDayflowWifi");
    labWeekflow3G_ = valueLabel(this, "labWeekflow3G");
    labWeekflowWifi_ = valueLabel(this, "labWeekflowWifi");
    labMonthflow3G_ = valueLabel(this, "labMonthflow3G");
    labMonthflowWifi_ = valueLabel(this, "labMonthflowWifi");
    const struct {
        const char* title;
        QLabel* cell;
        QLabel* wifi;
    } rows[] = {{"今日", labDayflow3G_, labDayflowWifi_},
                {"本周", labWeekflow3G_, labWeekflowWifi_},
                {"本月", labMonthflow3G_, labMonthflowWifi_}};
    // Data rows start at 1, below the headings; each row puts its title in column 0, its cellular
    // value in column 1 and its Wi-Fi value in column 2.
    int r = 1;
    for (const auto& row : rows) {
        grid->addWidget(new QLabel(row.title, this), r, 0);
        grid->addWidget(row.cell, r, 1);
        grid->addWidget(row.wifi, r, 2);
        ++r;
    }
    column->addLayout(grid);
    btnClean_ = new QPushButton("清空统计", this);
    btnClean_->setObjectName("btnCleanNetStatistics");
    btnClean_->setMinimumHeight(40);
    connect(btnClean_, &QPushButton::clicked, this, &QVNetStatisticsView::BtnCleanNetStatistics);
    column->addWidget(btnClean_);
    column->addStretch(1);
    // Fills the labels at once rather than leaving them at 0B until the screen appears.
    refreshLabText();
}

void QVNetStatisticsView::viewWillAppear() {
    // Started only when it is not already running, so appearing again leaves the running timer as
    // it is; the refresh after it shows current figures without waiting a whole interval.
    if (!refreshTimer_.active())
        refreshTimer_.start(kRefreshInterval, true, [this] { refreshLabText(); });
    refreshLabText();
}

void QVNetStatisticsView::refreshLabText() {
    const QVNetStatistics& s = service_.statistics();
    labDayflow3G_->setText(bytesToAvaiUnit(s.GetmyCurDayFlow3G()));
    labDayflowWifi_->setText(bytesToAvaiUnit(s.GetmyCurDayFlowWifi()));
    labWeekflow3G_->setText(bytesToAvaiUnit(s.GetmyweekNetFlow3G()));
    labWeekflowWifi_->setText(bytesToAvaiUnit(s.GetmyweekNetFlowWifi()));
    labMonthflow3G_->setText(bytesToAvaiUnit(s.GetmymonthNetFlow3G()));
    labMonthflowWifi_->setText(bytesToAvaiUnit(s.GetmymonthNetFlowWifi()));
}

void QVNetStatisticsView::BtnGoBack() {
    // Stopped before the pop, so the labels are not refreshed after the screen has left.
    refreshTimer_.stop();
    if (plat::NavigationController* nav = navigationController()) nav->pop(true);
}

void QVNetStatisticsView::CleanLabStatistics() {
    for (QLabel* l : {labDayflow3G_, labDayflowWifi_, labWeekflow3G_, labWeekflowWifi_,
                      labMonthflow3G_, labMonthflowWifi_})
        l->setText("0B");
}

void QVNetStatisticsView::BtnCleanNetStatistics() {
    plat::AlertContent content;
    content.title = "";
    content.message = "确定要清空网络统计数据?";
    content.cancel = "取消";
    content.others = {"确定"};
    // The alert answers later; the guard makes the answer do nothing if the view was destroyed in
    // the meantime, since service_ is reached through the view.
    QPointer<QVNetStatisticsView> self(this);
    plat::show_alert(this, content, [self](int index) {
        // With a cancel button, it is index 0 and "确定" index 1.
        if (!self || index != 1) return;
        self->service_.CleanNetStatisticsInfo();
        // Zeroes the labels at once instead of waiting for the next refresh.
        self->CleanLabStatistics();
    });
}

}  // namespace qv::app
