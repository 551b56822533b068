/*
 * Builds a Screen that shows one item's screen at a time in a stacked widget above a bottom tab
 * bar. screens_, items_ and the bar's tabs share one index, since every item is appended to all
 * three together. The bar's currentChanged signal does all selection work: it switches the page,
 * copies the title, announces a possible new top screen and emits selectionChanged. select only
 * moves the bar, and badges change only the tab text.
 */
#include "app/platform/tab_bar_controller.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/platform/top_screen.h"
#include "app/platform/ui_thread.h"

namespace qv::plat {

TabBarController::TabBarController(QWidget* parent) : Screen(parent) {
    setObjectName("tab_bar_controller");
    setNavigationBarHidden(false);
    setHidesBackButton(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pages_ = new QStackedWidget(this);
    pages_->setObjectName("tab_pages");
    bar_ = new QTabBar(this);
    bar_->setObjectName("tab_bar");
    bar_->setShape(QTabBar::RoundedSouth);
    bar_->setExpanding(true);
    bar_->setDrawBase(false);
    layout->addWidget(pages_, 1);
    layout->addWidget(bar_);
    // QTabBar reports -1 when it has no current tab, so out-of-range indexes are ignored.
    connect(bar_, &QTabBar::currentChanged, this, [this](int index) {
        if (index < 0 || index >= screens_.size()) return;
        pages_->setCurrentWidget(screens_[index]);
        setTitle(screens_[index]->title());
        top_screen_may_have_changed(this);
        emit selectionChanged(index);
    });
}

int TabBarController::addItem(Screen* screen, const QString& title, const QIcon& icon, int tag) {
    assert_ui_thread("TabBarController::addItem");
    screens_.push_back(screen);
    items_.push_back({title, tag, QString()});
    pages_->addWidget(screen);
    if (screen->title().isEmpty()) screen->setTitle(title);
    // A screen that retitles itself changes this controller's title only while it is the one
    // shown.
    connect(screen, &Screen::titleChanged, this, [this, screen] {
        if (selectedScreen() == screen) setTitle(screen->title());
    });
    const int index = bar_->addTab(icon, title);
    // The first item is shown and titled here directly, so it is on screen from the start whatever
    // the bar signals.
    if (index == 0) {
        pages_->setCurrentWidget(screen);
        setTitle(screen->title());
    }
    return index;
}

Screen* TabBarController::screenAt(int index) const {
    return index >= 0 && index < screens_.size() ? screens_[index] : nullptr;
}

int TabBarController::tagAt(int index) const {
    return index >= 0 && index < items_.size() ? items_[index].tag : -1;
}

int TabBarController::indexOfTag(int tag) const {
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i].tag == tag) return i;
    return -1;
}

void TabBarController::select(int index) {
    assert_ui_thread("TabBarController::select");
    // An out-of-range index is ignored; a valid one is handled by the currentChanged handler.
    if (index >= 0 && index < screens_.size()) bar_->setCurrentIndex(index);
}

int TabBarController::selectedIndex() const {
    return bar_->currentIndex();
}

void TabBarController::setBadge(int index, const QString& badge) {
    if (index < 0 || index >= items_.size()) return;
    items_[index].badge = badge;
    refresh_text(index);
}

QString TabBarController::badge(int index) const {
    return index >= 0 && index < items_.size() ? items_[index].badge : QString();
}

void TabBarController::refresh_text(int index) {
    const Item& item = items_[index];
    QString text = item.title;
    // A null badge leaves the bare title. With the title "Mail", "" gives "Mail ●" and "3" gives
    // "Mail (3)".
    if (!item.badge.isNull())
        text += item.badge.isEmpty() ? QStringLiteral(" ●") : " (" + item.badge + ")";
    bar_->setTabText(index, text);
}

}  // namespace qv::plat
