#pragma once
// Small views the patrol and counting screens share: the option buttons
// (picture, title, subtitle), a patrol item's count row with its bar, and
// hiding the tab bar of the tab screen that holds a screen.

#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include "app/platform/screen.h"

// One option: a title over its subtitle.
class QVShopPatrolOptionCell : public QToolButton {
    Q_OBJECT
public:
    QVShopPatrolOptionCell(const QString& title, const QString& subtitle, QWidget* parent);
    void setSubtitle(const QString& subtitle);
    QString subtitle() const { return subtitle_; }

private:
    void relabel();
    QString title_, subtitle_;
};

// A patrol item's row: its name, a bar as long as its share of the largest
// count, and the count just after the bar.
class QVPatrolItemCell : public QWidget {
    Q_OBJECT
public:
    explicit QVPatrolItemCell(QWidget* parent = nullptr);
    void setItem(const QString& name, const QString& count);
    // The bar of the row's picture for count out of largest.
    void setImage(const QString& picture, long long count, long long largest);
    int barWidth() const;
    QLabel* patrolItemName;
    QLabel* patrolItemNumber;
    QWidget* patrolItemImage;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    int bar_width_ = 0;
};

// Hides or shows the tab bar of the tab screen holding screen.
void setTabBarHidden(QWidget* screen, bool hidden);
