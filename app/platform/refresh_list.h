#pragma once
// Pull-to-refresh and load-more for a list: a refresh action (a button at the
// top, and F5) that shows "loading" until done() is called, the time of the
// last refresh, and a load-more request when the list is scrolled to its end.

#include <QDateTime>
#include <QWidget>
#include <functional>

class QAbstractItemView;
class QLabel;
class QPushButton;

namespace qv::plat {

class RefreshHeader : public QWidget {
    Q_OBJECT
public:
    // Watches list (its vertical scroll bar) for the end.
    RefreshHeader(QAbstractItemView* list, QWidget* parent = nullptr);

    void setOnRefresh(std::function<void()> f) { on_refresh_ = std::move(f); }
    void setOnLoadMore(std::function<void()> f) { on_load_more_ = std::move(f); }
    // Starts a refresh as a pull would (ignored while one runs).
    void trigger();
    bool isLoading() const { return loading_; }
    // The refresh (or load-more) finished.
    void done();
    QDateTime lastRefresh() const { return last_; }

private:
    void update_text();

    std::function<void()> on_refresh_;
    std::function<void()> on_load_more_;
    bool loading_ = false;
    bool loading_more_ = false;
    QDateTime last_;
    QPushButton* button_;
    QLabel* time_;
};

}  // namespace qv::plat
