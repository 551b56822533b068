/*
 * Builds the pedestrian-counting screen and keeps the chart in step with its choices. The camera
 * option pushes the picker, the date option opens a date-range panel, and both check boxes trigger
 * drawBrokenLine. drawBrokenLine clears the chart and takes a ticket from fetch_. It then runs
 * pedestrianCountings off the UI thread under a progress HUD. The result is handed through
 * pedestrianChart to draw only if the screen still exists and the ticket is still current. draw
 * rebuilds both axes and one line per checked box each time, then emits drawn.
 */
#include "app/records/patrol/QVPedestrianCountingController.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QLineSeries>

#include "app/platform/navigation_controller.h"
#include "app/platform/progress_hud.h"
#include "app/records/patrol/QVDateRangePanel.h"
#include "app/records/patrol/QVPatrolSelectController.h"
#include "app/shell/core/QVAppDelegate.h"

namespace {
// The default range: the seven days up to now.
constexpr qint64 k_default_range_seconds = 7 * 24 * 3600;
// Times are kept as zone-less local text in this form; they are sent to the service as they are
// and parsed back with the same pattern before charting.
const QString k_time_pattern = QStringLiteral("yyyy-MM-ddTHH:mm:ss");
// The axis of a range without any count above zero.
constexpr double k_empty_axis_top = 25;
constexpr qreal k_line_width = 1.0;
}  // namespace

QVPedestrianCountingController::QVPedestrianCountingController(QWidget* parent)
    : QVPedestrianCountingController(QVShopPatrol::sharedShopPatrol(), parent) {}

QVPedestrianCountingController::QVPedestrianCountingController(QVShopPatrol& patrol,
                                                               QWidget* parent)
    : Screen(parent), patrol_(patrol) {
    setObjectName(QStringLiteral("QVPedestrianCountingController"));
    setTitle(QStringLiteral("客流统计"));
    const QDateTime now = QDateTime::currentDateTime();
    // The default range ends now and starts 604800 seconds (7 × 24 × 3600) earlier.
    startTime_ = now.addSecs(-k_default_range_seconds).toString(k_time_pattern);
    endTime_ = now.toString(k_time_pattern);

    auto* layout = new QVBoxLayout(this);
    optionBar_ = new QWidget(this);
    auto* row = new QHBoxLayout(optionBar_);
    row->setContentsMargins(0, 0, 0, 0);
    options_[0] = new QVShopPatrolOptionCell(QStringLiteral("选择摄像机"),
                                             QStringLiteral("默认为全部"), optionBar_);
    options_[1] = new QVShopPatrolOptionCell(QStringLiteral("选择日期"),
                                             QStringLiteral("默认为最近一周"), optionBar_);
    for (int i = 0; i < 2; ++i) {
        options_[i]->setObjectName(QStringLiteral("counting_option_%1").arg(i));
        row->addWidget(options_[i]);
    }
    connect(options_[0], &QToolButton::clicked, this,
            &QVPedestrianCountingController::chooseCamera);
    connect(options_[1], &QToolButton::clicked, this, &QVPedestrianCountingController::datePicker);
    layout->addWidget(optionBar_);

    chart_ = new QChart;
    chart_->legend()->hide();
    chartView_ = new QChartView(chart_, this);
    chartView_->setObjectName(QStringLiteral("counting_chart"));
    chartView_->setRenderHint(QPainter::Antialiasing);
    chartView_->setMinimumHeight(240);
    layout->addWidget(chartView_, 1);

    auto* boxes = new QHBoxLayout;
    inBox_ = new QCheckBox(QStringLiteral("进"), this);
    inBox_->setObjectName(QStringLiteral("counting_in_box"));
    outBox_ = new QCheckBox(QStringLiteral("出"), this);
    outBox_->setObjectName(QStringLiteral("counting_out_box"));
    inBox_->setChecked(true);
    outBox_->setChecked(true);
    boxes->addWidget(inBox_);
    boxes->addWidget(outBox_);
    boxes->addStretch();
    layout->addLayout(boxes);
    totals_ = new QLabel(this);
    totals_->setObjectName(QStringLiteral("counting_totals"));
    layout->addWidget(totals_);
    // Toggling either box fetches again rather than redrawing the last result.
    connect(inBox_, &QCheckBox::toggled, this, &QVPedestrianCountingController::drawBrokenLine);
    connect(outBox_, &QCheckBox::toggled, this, &QVPedestrianCountingController::drawBrokenLine);
    // The first fetch runs during construction with the default range and sn_ empty, meaning all
    // cameras.
    drawBrokenLine();
}

int QVPedestrianCountingController::plotCount() const {
    return chart_->series().size();
}

void QVPedestrianCountingController::drawBrokenLine() {
    // Old lines are cleared at once, so a stale chart does not stay up while the new fetch runs.
    chart_->removeAllSeries();
    const qv::plat::LatestRequest::Ticket ticket = fetch_.start();
    // The worker reads copies rather than members, so a choice made during the fetch cannot change
    // the request already running; counts is shared between the worker and the completion.
    const QString start = startTime_, end = endTime_, sn = sn_;
    QVShopPatrol* patrol = &patrol_;
    auto counts = std::make_shared<std::optional<QVPatrolRecords>>();
    QPointer<QVPedestrianCountingController> self(this);
    qv::plat::ProgressHud::run(
        this, QStringLiteral("请稍候..."),
        [=](const auto&) { *counts = patrol->pedestrianCountings(start, end, sn); },
        [=] {
            // The chart's range is parsed from the same copies that were fetched, so labels match
            // the data even if startTime_ has changed since.
            if (!self || !self->fetch_.finish(ticket)) return;
            self->draw(pedestrianChart(*counts, QDateTime::fromString(start, k_time_pattern),
                                       QDateTime::fromString(end, k_time_pattern)));
        });
}

void QVPedestrianCountingController::draw(const QVPedestrianChart& c) {
    shown_ = c;
    totals_->setText(c.totals);
    chart_->removeAllSeries();
    // The chart hands a removed axis back to its caller.
    for (QAbstractAxis* axis : chart_->axes()) {
        chart_->removeAxis(axis);
        delete axis;
    }

    auto* days = new QCategoryAxis;
    days->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Label k sits at x = k, one per day; the range is at least 0..1, so one label gives 0..1
    // instead of a zero-width axis, and eight labels give 0..7.
    for (int k = 0; k < c.dayLabels.size(); ++k) days->append(c.dayLabels.at(k), k);
    days->setRange(0, std::max<qsizetype>(1, c.dayLabels.size() - 1));
    auto* values = new QCategoryAxis;
    values->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    double bottom = c.smallest, top = c.largest;
    // When no count is above zero the axis is fixed at 0..25 and label i sits at i × 5, so six
    // labels reach 0, 5, …, 25.
    if (c.largest <= 0) {
        bottom = 0;
        top = k_empty_axis_top;
        for (int i = 0; i < c.valueLabels.size(); ++i) values->append(c.valueLabels.at(i), i * 5);
    } else {
        // Labels that land on one value (a flat range) would clash: the axis
        // keeps the first of each.
        for (int i = 0; i < c.valueLabels.size(); ++i) {
            // Label i sits at smallest + i × step, e.g. smallest 10 and step 5 give 10, 15, 20.
            const double at = c.smallest + i * c.step;
            if (i == 0 || c.step > 0) values->append(c.valueLabels.at(i), at);
        }
        if (top <= bottom) top = bottom + 1;  // every value alike: still a line to see
    }
    values->setRange(bottom, top);
    chart_->addAxis(days, Qt::AlignBottom);
    chart_->addAxis(values, Qt::AlignLeft);

    // Each point is (day index, text parsed as a double, which gives 0 for non-numeric text). The
    // series is added to the chart before attachAxis, because QtCharts only attaches axes to a
    // series already in the chart.
    auto plot = [&](const QStringList& series, const QColor& colour, const char* name) {
        auto* line = new QLineSeries;
        line->setName(QString::fromLatin1(name));
        for (int k = 0; k < series.size(); ++k) line->append(k, series.at(k).toDouble());
        QPen pen(colour);
        pen.setWidthF(k_line_width);
        line->setPen(pen);
        chart_->addSeries(line);
        line->attachAxis(days);
        line->attachAxis(values);
    };
    // Only checked boxes get a line, so plotCount is 0, 1 or 2, with out added before in.
    if (outBox_->isChecked()) plot(c.outSeries, Qt::red, "out");
    if (inBox_->isChecked()) plot(c.inSeries, Qt::blue, "in");
    emit drawn();
}

void QVPedestrianCountingController::chooseCamera() {
    // Without a navigation to push onto, nothing is made (nor leaked).
    auto* nav = navigationController();
    if (nav == nullptr) return;
    auto* picker = new QVPatrolSelectController;
    connect(picker, &QVPatrolSelectController::deviceChanged, this,
            [this](const QString& name, const QString& sn) {
                // A new camera keeps the current date range and fetches again at once.
                sn_ = sn;
                options_[0]->setSubtitle(name);
                drawBrokenLine();
            });
    nav->push(picker);
}

void QVPedestrianCountingController::datePicker() {
    // panel_ is a QPointer that goes null once the panel is destroyed, so a second call while a
    // panel is open does nothing.
    if (panel_) return;
    // The option bar stays disabled until the panel's closed signal re-enables it.
    optionBar_->setEnabled(false);
    // QRect::bottom() is the last pixel row inside the bar, so + 1 places the panel directly below
    // it.
    panel_ = new QVDateRangePanel(this, dates_, optionBar_->geometry().bottom() + 1);
    connect(panel_, &QVDateRangePanel::refused, this, [this] {
        QVAppDelegate::sharedAppDelegate()->ShowPostAlertMessage(
            QVDateRangeChoice::refusedMessage(), this);
    });
    // The panel closes first, then the chart is drawn again.
    auto chosen = std::make_shared<std::optional<QVDateRangeChoice::Range>>();
    connect(panel_, &QVDateRangePanel::chosen, this,
            [chosen](const QVDateRangeChoice::Range& r) { *chosen = r; });
    connect(panel_, &QVDateRangePanel::closed, this, [this, chosen] {
        optionBar_->setEnabled(true);
        // Closing without a choice only re-enables the bar and leaves the range and chart as they
        // were.
        if (!*chosen) return;
        startTime_ = (*chosen)->startTime;
        endTime_ = (*chosen)->endTime;
        options_[1]->setSubtitle((*chosen)->subtitle);
        drawBrokenLine();
    });
}
