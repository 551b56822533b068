#pragma once
// The patrol history: the stored patrol records of one camera (or all) in a
// range, page by page. Refreshing looks for newer records of page 1 and puts
// them on top; loading more appends the next page. Only records that name a
// current patrol item are listed, each once. Fetches run off the UI thread,
// one at a time.

#include <QImage>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include "app/platform/latest_request.h"
#include "app/platform/screen.h"
#include "app/records/patrol/QVShopPatrol.h"
#include "app/records/patrol/patrol_history_list.h"

class QVDetailShopPatrolController : public qv::plat::Screen {
    Q_OBJECT
public:
    // The last seven days before today through today, all cameras.
    explicit QVDetailShopPatrolController(QWidget* parent = nullptr);
    QVDetailShopPatrolController(QVShopPatrol& patrol, const QString& startTime,
                                 const QString& endTime, const QString& sn,
                                 QWidget* parent = nullptr);

    const QVPatrolHistoryList& history() const { return history_; }
    bool refreshing() const { return fetch_.running(); }
    // The pull-to-refresh actions.
    void pullDown();
    void pullUp();

signals:
    void loaded();

protected:
    void viewDidDisappear() override;

private:
    enum class Load { First, Newer, Next };
    void load(Load kind);
    void show_rows();
    void preview(int row);

    QVShopPatrol& patrol_;
    QString startTime_, endTime_, sn_;
    QVPatrolHistoryList history_;
    // One load at a time: a pull while one runs ends at once, and the pull
    // buttons wait for it.
    qv::plat::LatestRequest fetch_;
    QListWidget* list_;
    QImage placeholder_;         // shown until a row's picture arrives
    QPointer<QWidget> preview_;  // the enlarged picture, while it shows
};
