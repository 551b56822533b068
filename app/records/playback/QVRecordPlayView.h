#pragma once
// The playback view of one recording, local or kept on a device: the
// picture, a position slider (which seeks a remote recording), play and
// pause, and the way back. It only presents what its player engine reports.

#include <QImage>
#include <memory>

#include "app/platform/screen.h"
#include "app/records/playback/record_player.h"
#include "app/shell/core/QVLifecycle.h"

class QLabel;
class QPushButton;
class QSlider;

namespace qv::app {

// The drawing surface: the last picture, scaled to fit, black without one.
class RecordPaintView : public QWidget {
    Q_OBJECT
public:
    explicit RecordPaintView(QWidget* parent = nullptr);
    void setPicture(QImage picture);
    void clear();
    bool hasPicture() const { return !picture_.isNull(); }
signals:
    void touched();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    // The loading cover stays in the middle.
    void resizeEvent(QResizeEvent*) override;

private:
    QImage picture_;
};

class QVRecordPlayView : public qv::plat::Screen, public QVLifecycleHandler {
    Q_OBJECT
public:
    explicit QVRecordPlayView(QWidget* parent = nullptr);
    ~QVRecordPlayView() override;

    void Setmyuserid(sdk_device_handle session) { session_ = session; }
    void setRecordInfo(const QVRecordVideoObject& info) { record_ = info; }
    void setVideoName(const QString& name) { video_name_ = name; }
    // The folder of local recordings (the session's localVideoPath).
    void setLocalVideoPath(const QString& path) { local_path_ = path; }
    void setIsLocalVideo(bool local) { local_ = local; }

    void StartLocalRecordVideoPlayInback();
    void StartRemoteRecordVideoPlayInback();
    // Leaves: the player winds down in the background and the view pops.
    void logoutController();

    RecordPlayer* player() const { return player_.get(); }
    // The application resigns active with this view on top: leave.
    void applicationWillResignActive() override { logoutController(); }

protected:
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    void backRequested() override;

private:
    void onTotal(int64_t seconds);
    void onPosition(int64_t seconds);
    void onEnded();
    void showPlaying(bool playing);
    void touchCentralArea();

    std::shared_ptr<RecordPlayer> player_;
    sdk_device_handle session_ = nullptr;
    QVRecordVideoObject record_;
    QString video_name_;
    QString local_path_;
    bool local_ = false;
    bool dragging_ = false;
    bool left_ = false;
    bool ended_ = false;
    int64_t total_ = 0;

    RecordPaintView* paint_;
    QLabel* cover_;
    QSlider* slider_;
    QLabel* current_;
    QLabel* total_label_;
    QPushButton* play_;
    QPushButton* pause_;
    QWidget* menu_;
    QWidget* progress_;
    bool bars_hidden_ = false;
};

}  // namespace qv::app
