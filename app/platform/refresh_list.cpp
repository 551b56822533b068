/*
 * Implements RefreshHeader, a refresh button with a last-update label for a list. trigger, from
 * the button or F5, sets loading_ and calls the refresh callback, and the caller ends it with
 * done. done stamps the time only when a refresh was running. Scrolling the list to the bottom
 * asks for more through the load-more callback, at most once until done.
 */
#include "app/platform/refresh_list.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>

namespace qv::plat {

RefreshHeader::RefreshHeader(QAbstractItemView* list, QWidget* parent) : QWidget(parent) {
    setObjectName("refresh_header");
    auto* layout = new QHBoxLayout(this);
    button_ = new QPushButton(this);
    button_->setObjectName("refresh_button");
    time_ = new QLabel(this);
    time_->setObjectName("refresh_time");
    layout->addWidget(button_);
    layout->addWidget(time_, 1);
    connect(button_, &QPushButton::clicked, this, [this] { trigger(); });
    auto* f5 = new QShortcut(QKeySequence::Refresh, this);
    connect(f5, &QShortcut::activated, this, [this] { trigger(); });
    if (list != nullptr) {
        connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, list](int v) {
            QScrollBar* bar = list->verticalScrollBar();
            // The request fires only with the bar at its end. A maximum of 0 means the list cannot
            // scroll, and no request is made while either load runs.
            if (v < bar->maximum() || bar->maximum() == 0 || loading_ || loading_more_) return;
            if (!on_load_more_) return;
            loading_more_ = true;
            on_load_more_();
        });
    }
    update_text();
}

void RefreshHeader::trigger() {
    if (loading_) return;
    loading_ = true;
    update_text();
    if (on_refresh_) on_refresh_();
}

void RefreshHeader::done() {
    if (loading_) last_ = QDateTime::currentDateTime();
    loading_ = false;
    loading_more_ = false;
    update_text();
}

void RefreshHeader::update_text() {
    button_->setText(loading_ ? QStringLiteral("正在加载...") : QStringLiteral("刷新"));
    button_->setEnabled(!loading_);
    time_->setText(last_.isValid()
                       ? QStringLiteral("最后更新: ") + last_.toString("yyyy-MM-dd HH:mm:ss")
                       : QString());
}

}  // namespace qv::plat
