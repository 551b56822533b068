#pragma once
// The tab bar: one screen per item (title, icon, tag) with a badge text per
// item; the selected item's screen is shown above the bar.

#include <QIcon>
#include <QList>

#include "app/platform/screen.h"

class QStackedWidget;
class QTabBar;

namespace qv::plat {

class TabBarController : public Screen {
    Q_OBJECT
public:
    explicit TabBarController(QWidget* parent = nullptr);

    // Adds an item; returns its index.
    int addItem(Screen* screen, const QString& title, const QIcon& icon = {}, int tag = 0);
    int count() const { return screens_.size(); }
    Screen* screenAt(int index) const;
    int tagAt(int index) const;
    int indexOfTag(int tag) const;

    void select(int index);
    int selectedIndex() const;
    Screen* selectedScreen() const { return screenAt(selectedIndex()); }

    // A badge on the item: null hides it, "" shows a bare mark.
    void setBadge(int index, const QString& badge);
    QString badge(int index) const;

signals:
    void selectionChanged(int index);

private:
    void refresh_text(int index);

    struct Item {
        QString title;
        int tag = 0;
        QString badge;
    };
    QList<Screen*> screens_;
    QList<Item> items_;
    QStackedWidget* pages_;
    QTabBar* bar_;
};

}  // namespace qv::plat
