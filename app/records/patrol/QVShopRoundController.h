#pragma once
// The shop-patrol screen: options for the camera, the days and the detailed
// records; the number of patrol records per item in the chosen range as
// bars; and the manager of the account's patrol items (add, select, delete).
// Every request runs off the UI thread; views change on the UI thread only.
// Of the fetches of the counts, and of the items, only the newest one's answer
// is shown; a failed fetch keeps what was shown and says so.

#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPointer>
#include <QPushButton>

#include "app/platform/latest_request.h"
#include "app/platform/screen.h"
#include "app/records/patrol/QVDateRangeChoice.h"
#include "app/records/patrol/QVShopPatrol.h"
#include "app/records/patrol/patrol_views.h"

class QVDateRangePanel;

class QVShopRoundController : public qv::plat::Screen {
    Q_OBJECT
public:
    explicit QVShopRoundController(QWidget* parent = nullptr);
    QVShopRoundController(QVShopPatrol& patrol, QWidget* parent = nullptr);

    QString startTime() const { return startTime_; }
    QString endTime() const { return endTime_; }
    QString sn() const { return sn_; }
    bool editing() const { return editing_; }
    // The names of the selected items, in the map's order.
    QStringList selectedItems() const;
    int countRows() const { return counts_->count(); }
    bool loading() const { return pending_ > 0; }

    // What the screen says when the item counts could not be fetched.
    static constexpr const char* k_counts_failed = "获取巡店记录失败";

    // The option buttons' actions.
    void chooseCamera();
    void datePicker();
    void showDetails();

signals:
    // A fetch ended and the views show its answer.
    void loaded();

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    // Escape, or moving to another control, closes the item name field.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        bool selected = false;
        QString id;
    };

    void build();
    // Fetches the item counts and the items in the background.
    void reload(bool counts, bool items, bool overlay);
    void show_counts(const std::optional<QVPatrolRecords>& counts);
    void show_items(const std::optional<QVPatrolItemMap>& items);
    void redraw_items();
    void clear_selection();
    void set_editing(bool on);
    void add_item();
    void name_entered();
    void close_name_field();
    void remove_items();
    void select_all();
    void message(const QString& text);

    QVShopPatrol& patrol_;
    QString sn_, startTime_, endTime_;
    QVDateRangeChoice dates_{false};
    QPointer<QVDateRangePanel> panel_;
    QMap<QString, Item> items_;
    bool editing_ = false;
    int pending_ = 0;
    qv::plat::LatestRequest counts_fetch_;
    qv::plat::LatestRequest items_fetch_;

    QWidget* optionBar_ = nullptr;
    QVShopPatrolOptionCell* options_[3] = {};
    QListWidget* counts_ = nullptr;
    QListWidget* manager_ = nullptr;
    QPushButton* editButton_ = nullptr;
    QLineEdit* addPatrolTextField_ = nullptr;
};
