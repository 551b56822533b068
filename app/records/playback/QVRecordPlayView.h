#pragma once
// The playback view of one recording, local or kept on a device: the
// picture, a position slider (which seeks a remote recording), play and
// pause, and the way back. It only presents what its player engine reports.

#include <memory>

#include "app/live/player/QVVideoPlayerDelegate.h"
#include "app/platform/screen.h"
#include "app/records/playback/record_player.h"
#include "app/shell/core/QVLifecycle.h"

class QLabel;
class QPushButton;
class QSlider;

namespace qv::player {
class PaintingView;
}

namespace qv::app {

struct RecordPictureSink;
struct RecordSoundSink;

class QVRecordPlayView : public qv::plat::Screen,
                         public QVLifecycleHandler,
                         public qv::player::QVVideoPlayerDelegate {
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
    qv::player::PaintingView* paintView() const { return paint_; }

    // Any touch of the picture shows or hides the bars.
    void touchArea(long) override { touchCentralArea(); }
    void touchCentralArea() override;

protected:
    void viewDidAppear() override;
    void viewWillDisappear() override;
    void backRequested() override;

private:
    void onTotal(int64_t seconds);
    void onPosition(int64_t seconds);
    void onEnded();
    void showPlaying(bool playing);

    // The player's threads reach the picture and the sound output through
    // these; the view detaches them before its widgets go.
    std::shared_ptr<RecordPictureSink> picture_;
    std::shared_ptr<RecordSoundSink> sound_;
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

    qv::player::PaintingView* paint_;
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
