#pragma once
// The live-video screen: one camera (a device-tree node or a local-network
// entry) and one channel, shown in landscape with its control bars over the
// picture. The screen only presents: its engine (player_engine) decides and
// does the device work, and reaches the widgets through a presenter that
// posts every change to the UI thread.

#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

#include "app/live/player/QVVideoPlayerDelegate.h"
#include "app/live/player/lan_device_entry.h"
#include "app/live/player/player_environment.h"
#include "app/platform/screen.h"
#include "app/platform/timer.h"
#include "app/shell/common/QVAlertView.h"
#include "app/shell/core/QVLifecycle.h"
#include "sdk/sdk.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

class QVShopRoundCapture;

namespace qv::player {

class PaintingView;
class picture_zoom;
class player_engine;
class player_screen_presenter;
enum class player_button;

class QVPlayerViewController : public qv::plat::Screen,
                               public QVVideoPlayerDelegate,
                               public QVLifecycleHandler,
                               public QVPlayerScreenRole,
                               public QVAlertViewDelegate {
    Q_OBJECT
public:
    explicit QVPlayerViewController(player_environment env = {}, QWidget* parent = nullptr);
    ~QVPlayerViewController() override;

    // What the opening screen sets before pushing the player.
    void setDeviceActor(int64_t mask);
    void setMynode(const QVNodeRef& node);
    void setChannelID(int channel);
    // The device's position in the session's device list (for swiping).
    void setDevCurindex(int position);
    void setVideoByLanArray(const lan_device_entry& entry);
    void setLanTotalArray(std::vector<lan_device_entry> all);

    // The application resigns active or goes to the background: the player
    // closes everything and leaves.
    void PlayerStopBackground();
    void applicationWillResignActive() override { PlayerStopBackground(); }
    void applicationDidEnterBackground() override { PlayerStopBackground(); }
    // The network alert's answer: 0 reconnect, 1 leave.
    void QVAlertView_clickedButtonAtIndex(QVAlertView* alert, int index) override;

    // QVVideoPlayerDelegate: touches of the picture.
    void touchArea(long area) override;
    void touchCentralArea() override;
    void touchAreas(const std::vector<int>& areas) override;

    player_engine& engine() const { return *engine_; }
    PaintingView* paintView() const { return paint_view_; }
    // How far the picture is enlarged (1: whole). Set here, it zooms about
    // the middle of what is shown.
    double zoomScale() const;
    void setZoomScale(double scale);
    bool controlBarHidden() const { return control_bar_hidden_; }
    void toggleControlBarHidden();
    // Swipes as the recognisers would (left: next); nothing while the
    // patrol panel is open or the picture zoomed.
    void swipe(bool left);

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    void backRequested() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class player_screen_presenter;

    void build();
    bool zoomed() const;
    void lay_out();
    QPushButton* button_of(player_button b) const;
    void show_image(player_button b, const QString& image);
    void ButtonZoomAction(int tag);
    void show_network_alert();
    void close_network_alert();
    void save_snapshot(const QImage& image);
    void start_ptz_prompt();
    void stop_ptz_prompt();
    void start_speak_prompt();
    void stop_speak_prompt();
    void start_record_prompt();
    void stop_record_prompt();
    void show_cover(bool shown);

    std::shared_ptr<player_screen_presenter> presenter_;
    std::shared_ptr<player_engine> engine_;
    player_environment env_;

    PaintingView* paint_view_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    picture_zoom* zoom_ = nullptr;  // a child of scroll_
    QWidget* cover_ = nullptr;
    QLabel* load_round_ = nullptr;
    QLabel* load_label_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* net_label_ = nullptr;
    QWidget* menu_up_ = nullptr;
    QWidget* menu_left_ = nullptr;
    QWidget* menu_right_ = nullptr;
    QPushButton* btn_back_ = nullptr;
    QPushButton* btn_speak_ = nullptr;
    QPushButton* btn_listen_ = nullptr;
    QPushButton* btn_record_ = nullptr;
    QPushButton* btn_snapshot_ = nullptr;
    QPushButton* btn_shop_round_ = nullptr;
    ::QVShopRoundCapture* shop_round_ = nullptr;
    QPushButton* btn_defense_ = nullptr;
    QPushButton* btn_switch_stream_ = nullptr;
    QPushButton* btn_connect_type_ = nullptr;
    QPushButton* btn_zoom_in_ = nullptr;
    QPushButton* btn_zoom_out_ = nullptr;
    QLabel* ptz_prompt_ = nullptr;
    QLabel* speak_prompt_ = nullptr;
    QLabel* record_image_ = nullptr;
    QLabel* record_label_ = nullptr;
    // The one "网络异常!" alert, while it is up.
    QPointer<QVAlertView> network_alert_;

    qv::plat::Timer ptz_timer_;
    qv::plat::Timer speak_timer_;
    qv::plat::Timer record_timer_;
    qv::plat::Timer cover_timer_;
    int ptz_counter_ = 0;
    int speak_counter_ = 0;
    int record_counter_ = 0;
    int cover_angle_ = 0;
    bool control_bar_hidden_ = false;
    int channel_ = 0;
};

}  // namespace qv::player
