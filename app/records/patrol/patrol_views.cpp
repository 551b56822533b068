/*
 * Implements the shared patrol views. Option cells show their title and subtitle as two-line
 * button text, rebuilt whenever the subtitle changes. Item cells position a name label, a coloured
 * bar and a count label by hand from the stored bar width and the current height. setTabBarHidden
 * finds the enclosing tab controller and toggles its bar.
 */
#include "app/records/patrol/patrol_views.h"

#include <QTabBar>

#include "app/platform/tab_bar_controller.h"
#include "app/records/patrol/patrol_bar.h"

namespace {
// Bar colours by picture name.
QColor bar_colour(const QString& picture) {
    // Picture names are tested in this order and the first substring found decides; any other name
    // gets yellow.
    if (picture.contains(QLatin1String("red"))) return QColor(231, 76, 60);
    if (picture.contains(QLatin1String("green"))) return QColor(46, 204, 113);
    if (picture.contains(QLatin1String("purple"))) return QColor(142, 68, 173);
    if (picture.contains(QLatin1String("azure"))) return QColor(52, 152, 219);
    if (picture.contains(QLatin1String("violet"))) return QColor(187, 107, 217);
    return QColor(241, 196, 15);  // yellow
}
constexpr int k_row_height = 44;
constexpr int k_name_width = 90;
constexpr int k_bar_height = 18;
constexpr int k_number_gap = 5;
}  // namespace

QVShopPatrolOptionCell::QVShopPatrolOptionCell(const QString& title, const QString& subtitle,
                                               QWidget* parent)
    : QToolButton(parent), title_(title), subtitle_(subtitle) {
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(56);
    relabel();
}

void QVShopPatrolOptionCell::setSubtitle(const QString& subtitle) {
    subtitle_ = subtitle;
    relabel();
}

void QVShopPatrolOptionCell::relabel() {
    setText(title_ + QLatin1Char('\n') + subtitle_);
}

QVPatrolItemCell::QVPatrolItemCell(QWidget* parent)
    : QWidget(parent),
      patrolItemName(new QLabel(this)),
      patrolItemNumber(new QLabel(this)),
      patrolItemImage(new QWidget(this)) {
    patrolItemName->setObjectName(QStringLiteral("patrolItemName"));
    patrolItemName->setTextFormat(Qt::PlainText);  // outside text is never markup
    patrolItemNumber->setObjectName(QStringLiteral("patrolItemNumber"));
    patrolItemImage->setObjectName(QStringLiteral("patrolItemImage"));
    patrolItemImage->setAttribute(Qt::WA_StyledBackground);
    setMinimumHeight(k_row_height);
}

void QVPatrolItemCell::setItem(const QString& name, const QString& count) {
    patrolItemName->setText(name);
    patrolItemNumber->setText(count);
}

void QVPatrolItemCell::setImage(const QString& picture, long long count, long long largest) {
    // The width comes from patrolBarWidth and is stored, so place() and every later resize lay out
    // the same bar.
    bar_width_ = patrolBarWidth(count, largest);
    patrolItemImage->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 3px;")
                                       .arg(bar_colour(picture).name()));
    patrolItemImage->setProperty("picture", picture);
    place();
}

int QVPatrolItemCell::barWidth() const {
    return bar_width_;
}

void QVPatrolItemCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

// The name label sits at x 8 and is 90 wide. The bar comes right after it, centred vertically, and
// the count label is 5 units past the bar's end and 60 wide. For a height of 44 and a bar of 120,
// the bar sits at y 13 and the count at x 223.
void QVPatrolItemCell::place() {
    const int y = (height() - k_bar_height) / 2;
    patrolItemName->setGeometry(8, 0, k_name_width, height());
    patrolItemImage->setGeometry(k_name_width + 8, y, bar_width_, k_bar_height);
    patrolItemNumber->setGeometry(patrolItemImage->x() + bar_width_ + k_number_gap, 0, 60,
                                  height());
}

void setTabBarHidden(QWidget* screen, bool hidden) {
    // The walk starts at the screen itself. The first TabBarController ancestor ends the search
    // whether or not it has a child QTabBar named tab_bar; with no such ancestor, nothing changes.
    for (QWidget* w = screen; w; w = w->parentWidget()) {
        if (auto* tabs = qobject_cast<qv::plat::TabBarController*>(w)) {
            if (auto* bar = tabs->findChild<QTabBar*>(QStringLiteral("tab_bar")))
                bar->setHidden(hidden);
            return;
        }
    }
}
