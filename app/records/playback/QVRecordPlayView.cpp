/*
 * Builds the playback screen for one recording and connects it to a RecordPlayer. The constructor
 * lays out the top menu, the picture with a loading cover stacked over it, and the play, pause and
 * slider bar, then gives the player its hooks. Hooks that change widgets post back to the view
 * through a QPointer. Picture and sound hooks go through shared sinks, each with its own mutex, so
 * they can outlive the view. The opener sets the session and record, or the local folder and name,
 * then calls one of the Start methods; leaving runs the player's leave() on a background thread.
 */
#include "app/records/playback/QVRecordPlayView.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <mutex>

#include "app/live/player/PaintingView.h"
#include "app/live/player/QVAudioPlayer.h"
#include "app/platform/background.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/toast.h"
#include "app/records/playback/record_ui_support.h"
#include "app/shell/common/QVTimeManager.h"

namespace qv::app {
namespace {

// The slider's times; a negative or oversized value shows its bound.
QString time_text(int64_t seconds) {
    // The clamp is done in 64 bits, so -5 becomes 0 before the unsigned cast instead of wrapping
    // to a huge value.
    return QVTimeManager::SecondConvertTime(
        static_cast<uint32_t>(std::clamp<int64_t>(seconds, 0, UINT32_MAX)));
}

}  // namespace

// The picture of the view, for the display loop's thread.
struct RecordPictureSink {
    // Guards view so that detach() on the GUI thread cannot overlap a draw or erase running on the
    // display loop's thread.
    std::mutex lock;
    qv::player::PaintingView* view = nullptr;  // null once the view goes

    void draw(const YUV_PICTURE& planes) {
        std::lock_guard<std::mutex> g(lock);
        if (view) view->DisplayYUVdata(&planes);
    }
    void erase() {
        std::lock_guard<std::mutex> g(lock);
        if (view) view->erase();
    }
    // Called from the view's destructor; after it, draw and erase do nothing even though the
    // player's hooks still hold this sink.
    void detach() {
        std::lock_guard<std::mutex> g(lock);
        view = nullptr;
    }
};

// The recording's sound, decoded on the stream's threads, played through
// the same output as the live sound.
struct RecordSoundSink {
    std::mutex lock;
    // Created by start() and dropped by stop(); while it is null, play() throws the data away.
    std::unique_ptr<qv::player::QVAudioPlayer> output;

    // Only the first start after a stop builds an output; later calls with another rate or channel
    // count are ignored until stop() resets it.
    void start(int sample_rate, int channels, int primer_bytes) {
        std::lock_guard<std::mutex> g(lock);
        if (output) return;
        output = std::make_unique<qv::player::QVAudioPlayer>(16, sample_rate,
                                                             static_cast<unsigned>(channels));
        output->startWithEmptyDataSize(primer_bytes);
    }
    void play(const char* pcm, int length) {
        std::lock_guard<std::mutex> g(lock);
        if (output) output->enqueueData(pcm, length);
    }
    // Stops and then resets, so the next start builds a fresh output with the rate and channels it
    // is given.
    void stop() {
        std::lock_guard<std::mutex> g(lock);
        if (output) output->stop();
        output.reset();
    }
};

QVRecordPlayView::QVRecordPlayView(QWidget* parent) : Screen(parent) {
    setTitle(QStringLiteral("录像回放"));
    setNavigationBarHidden(true);
    setAttribute(Qt::WA_StyledBackground);
    // The class selector writes the namespaced class name with :: as --, as Qt style sheets
    // require; menuView and progressView are matched by object name.
    setStyleSheet(
        QStringLiteral("qv--app--QVRecordPlayView{background:black}"
                       "#menuView,#progressView{background:#202020}"
                       "#menuView QLabel,#progressView QLabel{color:white}"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    menu_ = new QWidget(this);
    menu_->setObjectName("menuView");
    menu_->setAttribute(Qt::WA_StyledBackground);
    auto* top = new QHBoxLayout(menu_);
    auto* back = new QPushButton(QStringLiteral("返回"), menu_);
    back->setObjectName("btnGoBack");
    // The back button leaves the same way as backRequested and a resign-active do.
    connect(back, &QPushButton::clicked, this, [this] { logoutController(); });
    top->addWidget(back);
    top->addStretch();
    layout->addWidget(menu_);

    // The loading cover sits in the middle of the picture.
    auto* stage = new QWidget(this);
    // Picture and cover share grid cell 0,0, so the cover is drawn centred over the picture until
    // the first_picture hook hides it.
    auto* stacked = new QGridLayout(stage);
    stacked->setContentsMargins(0, 0, 0, 0);
    paint_ = new qv::player::PaintingView(stage);
    paint_->setObjectName("paintView");
    paint_->setMinimumSize(320, 180);
    // The painting view reports touches to this view through the delegate interface, which toggles
    // the bars.
    paint_->setVideoPlayerDelegate(this);
    stacked->addWidget(paint_, 0, 0);
    cover_ = new QLabel(QStringLiteral("正在加载录像..."), stage);
    cover_->setObjectName("coverView");
    cover_->setAlignment(Qt::AlignCenter);
    cover_->setStyleSheet(QStringLiteral("background:#222;color:white"));
    cover_->setFixedSize(220, 60);
    stacked->addWidget(cover_, 0, 0, Qt::AlignCenter);
    layout->addWidget(stage, 1);

    progress_ = new QWidget(this);
    progress_->setObjectName("progressView");
    progress_->setAttribute(Qt::WA_StyledBackground);
    auto* bar = new QHBoxLayout(progress_);
    play_ = new QPushButton(QStringLiteral("播放"), progress_);
    play_->setObjectName("btnRecordStart");
    pause_ = new QPushButton(QStringLiteral("暂停"), progress_);
    pause_->setObjectName("btnRecordStop");
    current_ = new QLabel(time_text(0), progress_);
    current_->setObjectName("labCur_timecost");
    auto* slash = new QLabel(QStringLiteral("/"), progress_);
    slash->setObjectName("labInterval");
    total_label_ = new QLabel(time_text(0), progress_);
    total_label_->setObjectName("labTotal_timecost");
    slider_ = new QSlider(Qt::Horizontal, progress_);
    slider_->setObjectName("myPlaySlider");
    // The range stays 0..0 until onTotal reports a length, so the slider cannot be moved before
    // that.
    slider_->setRange(0, 0);
    bar->addWidget(play_);
    bar->addWidget(pause_);
    bar->addWidget(slider_, 1);
    bar->addWidget(current_);
    bar->addWidget(slash);
    bar->addWidget(total_label_);
    layout->addWidget(progress_);
    // Starts in the playing state: pause is visible and play is hidden.
    showPlaying(true);

    connect(pause_, &QPushButton::clicked, this, [this] {
        showPlaying(false);
        if (player_) player_->pause();
    });
    connect(play_, &QPushButton::clicked, this, [this] {
        showPlaying(true);
        if (!player_) return;
        // After the end, play starts over with play_again and shows the cover again until the next
        // first picture; otherwise it resumes where it was paused.
        if (ended_) {
            ended_ = false;
            cover_->show();
            player_->play_again();
        } else {
            player_->resume();
        }
    });
    // A drag moves the slider without seeking; letting go seeks once.
    connect(slider_, &QSlider::sliderPressed, this, [this] { dragging_ = true; });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        dragging_ = false;
        // Local recordings never seek; viewDidAppear also disables the slider for them.
        if (local_ || !player_) return;
        cover_->show();
        // Shows the chosen second at once, before the next position report arrives.
        current_->setText(time_text(slider_->value()));
        // The player plays on from the chosen second, paused or ended before
        // or not: the buttons say so, and play means resume again.
        ended_ = false;
        showPlaying(true);
        player_->seek(slider_->value());
    });

    // Hooks that touch widgets capture self as a QPointer rather than this, and post their work
    // back to the view.
    RecordPlayerHooks hooks;
    const QPointer<QVRecordPlayView> self(this);
    hooks.total = [self](int64_t s) { post_to(self, [s](QVRecordPlayView* v) { v->onTotal(s); }); };
    hooks.position = [self](int64_t s) {
        post_to(self, [s](QVRecordPlayView* v) { v->onPosition(s); });
    };
    hooks.ended = [self] { post_to(self, [](QVRecordPlayView* v) { v->onEnded(); }); };
    hooks.first_picture = [self] { post_to(self, [](QVRecordPlayView* v) { v->cover_->hide(); }); };
    hooks.message = [](const QString& m) { qv::plat::show_toast(m); };
    // The sinks are shared between the view and the hooks, so they live as long as the player
    // keeps its hooks.
    picture_ = std::make_shared<RecordPictureSink>();
    picture_->view = paint_;
    hooks.draw = [picture = picture_](const YUV_PICTURE& planes) { picture->draw(planes); };
    hooks.clear = [picture = picture_] { picture->erase(); };
    sound_ = std::make_shared<RecordSoundSink>();
    hooks.sound_start = [sound = sound_](int rate, int channels, int primer) {
        sound->start(rate, channels, primer);
    };
    hooks.sound_data = [sound = sound_](const char* pcm, int length) { sound->play(pcm, length); };
    hooks.sound_stop = [sound = sound_] { sound->stop(); };
    // The player is made last, once every hook is set.
    player_ = std::make_shared<RecordPlayer>(std::move(hooks));
}

QVRecordPlayView::~QVRecordPlayView() {
    // The player finishes on a thread of its own; its hooks find this view
    // gone and do nothing.
    picture_->detach();
    // left_ means logoutController has already started leave(), so it is not run a second time.
    if (player_ && !left_) {
        auto player = player_;
        qv::plat::run_in_background([player] { player->leave(); });
    }
}

// Does nothing without a file name; the path is the folder and the name joined by a slash.
void QVRecordPlayView::StartLocalRecordVideoPlayInback() {
    if (video_name_.isEmpty()) return;
    player_->start_local(local_path_ + QLatin1Char('/') + video_name_);
}

void QVRecordPlayView::StartRemoteRecordVideoPlayInback() {
    // Starts from the slider's current value, which is 0 on a freshly made view.
    player_->start_remote(session_, record_, slider_->value());
}

void QVRecordPlayView::viewDidAppear() {
    // The slider is enabled only for remote recordings.
    slider_->setEnabled(!local_);
}

void QVRecordPlayView::viewWillDisappear() {}

void QVRecordPlayView::backRequested() {
    logoutController();
}

// left_ makes a second back tap or resign-active do nothing, so leave() and the pop happen only
// once.
void QVRecordPlayView::logoutController() {
    if (left_) return;
    left_ = true;
    auto player = player_;
    // The lambda holds its own shared_ptr, so the player stays alive until leave() returns even
    // after the pop deletes the view.
    qv::plat::run_in_background([player] { player->leave(); });
    if (auto* nav = navigationController()) nav->pop(true);
}

void QVRecordPlayView::showPlaying(bool playing) {
    play_->setVisible(!playing);
    pause_->setVisible(playing);
}

void QVRecordPlayView::onTotal(int64_t seconds) {
    total_ = seconds;
    slider_->setRange(0, static_cast<int>(seconds));
    total_label_->setText(time_text(seconds));
}

void QVRecordPlayView::onPosition(int64_t seconds) {
    if (dragging_) return;  // frames do not move the slider under the finger
    // Clamped to the known total: a position of 130 with a total of 120 shows 120, and before
    // onTotal the total is 0, so every position shows 0.
    const int64_t shown = std::clamp<int64_t>(seconds, 0, total_);
    slider_->setValue(static_cast<int>(shown));
    current_->setText(time_text(shown));
}

void QVRecordPlayView::onEnded() {
    ended_ = true;
    // The slider and the time jump to the total, so the bar shows the end.
    slider_->setValue(static_cast<int>(total_));
    current_->setText(time_text(total_));
    // With a total of 0 the buttons stay as they are, so pause is still shown.
    if (total_ != 0) showPlaying(false);
}

void QVRecordPlayView::touchCentralArea() {
    // Both bars follow one flag, so they are always shown or hidden together.
    bars_hidden_ = !bars_hidden_;
    menu_->setVisible(!bars_hidden_);
    progress_->setVisible(!bars_hidden_);
}

}  // namespace qv::app
