#pragma once
// Alarm history and system messages under two tabs. The lists change only on
// the UI thread: every fetch runs in the background and hands its page back,
// and of a list's fetches only the newest one's answer is shown. A failed
// fetch keeps what the list showed and says so.

#include <QDate>
#include <QImage>
#include <QPointer>
#include <functional>
#include <vector>

#include "app/platform/latest_request.h"
#include "app/platform/picture_viewer.h"
#include "app/platform/screen.h"
#include "app/records/alarms/QVAlarmInfo.h"
#include "app/records/alarms/alarm_time_text.h"
#include "sdk/sdk_types.h"

class QVSession;

class QListWidget;
class QPushButton;

namespace qv::app {

class QVNotificationViewController : public qv::plat::Screen {
    Q_OBJECT
public:
    explicit QVNotificationViewController(QWidget* parent = nullptr);

    // Given by the opener before the screen loads. With a session object
    // every call takes the session's handle when it is made, and a lost
    // session is re-established once and the call made again; without
    // one, the calls use `server`.
    int64_t deviceActor = 0;
    QVSession* session = nullptr;
    sdk_server_handle server = nullptr;
    // The badge of the second tab: set (a badge without a number) or cleared.
    std::function<void(bool)> badge;

    // Tabs, the pull-down and pull-up of each list, marking.
    void btnAlarmInfoSelected();
    void btnSystemInfoSelected();
    void alarmPullDown();
    void alarmPullUp();
    void systemPullDown();
    void systemPullUp();
    void HandleAlertInfoRead(int row);
    void alreadyMarkAllNoti();
    // Opens an alarm's picture full screen, starting from the image its row
    // shows, and marks the alarm read.
    void openAlarmPicture(int row, const QImage& current);
    // The full-screen picture last opened, while it is open.
    qv::plat::PictureViewer* pictureViewer() const { return viewer_; }

    const std::vector<QVAlarmInfo>& allAlarmInfoList() const { return alarms_; }
    const std::vector<QVSystemInfo>& allSystemInfoList() const { return messages_; }
    int64_t alarmPageNumber() const { return alarm_page_; }
    int64_t systemPageNumber() const { return system_page_; }
    // Fetches still running (tests wait for none).
    int busy() const { return busy_; }

protected:
    void viewDidLoad() override;
    void viewDidDisappear() override;

private:
    void showAlarmSide(bool alarms);
    void initAlarmInfo(bool overlay);
    void fetchAlarms(bool fresh, bool overlay);
    void initSystemInfo();
    void fetchSystemPage(bool fresh);
    void setAlarmCount();
    void applyUnread(int count);
    void showAlarmRows();
    void showAlarmRow(int row);
    void showMessageRows();
    void markOnServer(const QString& alert_id);

    QPushButton* tab_alarm_;
    QPushButton* tab_system_;
    QWidget* alarm_side_;
    QListWidget* alarm_table_;
    QListWidget* system_table_;
    QPushButton* counter_;
    QPushButton* flag_;
    std::vector<QVAlarmInfo> alarms_;
    std::vector<QVSystemInfo> messages_;
    int64_t alarm_page_ = 1;
    int64_t system_page_ = 1;
    AlarmWindow window_;
    qv::plat::LatestRequest alarm_fetch_;
    qv::plat::LatestRequest system_fetch_;
    int busy_ = 0;
    QImage placeholder_;  // shown until a row's picture arrives
    QPointer<qv::plat::PictureViewer> viewer_;
};

}  // namespace qv::app
