/*
 * Plays the Wi-Fi details as sound for a camera while a search waits for the camera's answer, then
 * shows a success alert. Opening the screen calls AutoStartAudioPlay, which builds the search and
 * binder once and starts the encoder thread. That thread fills the tone message and block samples,
 * starts the player and the feeder thread, and posts the countdown to the UI thread. RemainTime
 * stops the sound when time is up, and teardown joins both threads before freeing the buffers they
 * read.
 */
#include "QVAddDevbyAudioController.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>

#include "AudioHandle/fsk.h"
#include "app/live/tree/tree_session.h"
#include "app/platform/dialogs.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/ui_thread.h"
#include "wave_binder.h"
#include "wave_feeder.h"
#include "wave_search.h"

using namespace qv::wifi;

namespace {

constexpr std::chrono::milliseconds k_tick{1000};
constexpr int k_bound_alert_tag = 101;

}  // namespace

QVAddDevbyAudioController::QVAddDevbyAudioController(QByteArray wifiInfo, QWidget* parent)
    : Screen(parent), wifiInfo_(std::move(wifiInfo)), audp_s_(audp_create(k_audp_setup_mode)) {
    setObjectName("QVAddDevbyAudioController");
    setTitle(QStringLiteral("声波配置"));
    auto* layout = new QVBoxLayout(this);
    auto* tip = new QLabel(QStringLiteral("正在发送声波，请将手机靠近摄像机..."), this);
    tip->setObjectName("audioTip");
    remainLabel_ = new QLabel(QString::number(k_play_seconds), this);
    remainLabel_->setObjectName("remainLabel");
    remainLabel_->setAlignment(Qt::AlignCenter);
    remainLabel_->setStyleSheet("font-size: 64px;");
    btnReset_ = new QPushButton(QStringLiteral("重新发送"), this);
    btnReset_->setObjectName("btnReset");
    layout->addWidget(tip);
    layout->addWidget(remainLabel_, 1);
    layout->addWidget(btnReset_);
    connect(btnReset_, &QPushButton::clicked, this, [this] {
        // Clicks while sound is running or after teardown are ignored; the button comes back on in
        // feederEnded.
        if (!running_ && !tornDown_) AutoStartAudioPlay();
    });
}

QVAddDevbyAudioController::~QVAddDevbyAudioController() {
    teardown();
}

bool QVAddDevbyAudioController::searching() const {
    return search_ && search_->isOpen();
}

void QVAddDevbyAudioController::viewWillAppear() {
    // Clears the teardown flags so a screen shown again can play; search and binder from an
    // earlier showing are reused.
    tornDown_ = false;
    leaving_ = false;
    if (!audp_s_) audp_s_.reset(audp_create(k_audp_setup_mode));
    AutoStartAudioPlay();
}

void QVAddDevbyAudioController::viewWillDisappear() {
    teardown();
}

void QVAddDevbyAudioController::AutoStartAudioPlay() {
    // Does nothing while sound runs or while the encoder thread is still unjoined.
    if (wifiInfo_.isEmpty() || !audp_s_ || running_ || encoder_.joinable()) return;
    if (!search_) {
        QPointer<QVAddDevbyAudioController> self(this);
        WaveBinderIo io;
        auto& session = qv::tree::tree_session();
        io.in_account = [&session](const QString& sn) { return session.hasSerialNumber(sn); };
        io.bind = [&session](const QString& sn, const QString& key, int* id) {
            return session.bindDevice(sn, key, id);
        };
        io.rename = [&session](int id, const QString& name) { session.renameDevice(id, name); };
        io.spawn = [](std::function<void()> fn) { qv::plat::run_in_background(std::move(fn)); };
        io.on_success = [self] {
            qv::plat::post([self] {
                if (self) self->showBound();
            });
        };
        io.log = [](const QString& line) { std::printf("%s\n", line.toUtf8().constData()); };
        // The search is built before the binder exists, so answers go through this slot, filled
        // below. The slot holds the binder weakly, so answers arriving after the binder is gone
        // are dropped.
        auto binder_slot = std::make_shared<std::weak_ptr<WaveBinder>>();
        search_ = std::make_shared<WaveSearch>([binder_slot](const WaveAnswer& a) {
            if (auto b = binder_slot->lock()) b->on_answer(a);
        });
        // The binder reaches the search only through a weak pointer, so neither owns the other;
        // the screen owns both.
        std::weak_ptr<WaveSearch> search = search_;
        io.search_open = [search] {
            auto s = search.lock();
            return s && s->isOpen();
        };
        io.take_search = [search] {
            auto s = search.lock();
            return s && s->close();
        };
        binder_ = std::make_shared<WaveBinder>(std::move(io));
        *binder_slot = binder_;
    }
    search_->open();  // without a search the sound plays all the same
    btnReset_->setEnabled(false);
    QPointer<QVAddDevbyAudioController> self(this);
    // Encoding runs off the UI thread. The thread is joined in RemainTime or teardown.
    encoder_ = std::thread([this] { StartSetWifiInfoFromAudio(); });
}

void QVAddDevbyAudioController::StartSetWifiInfoFromAudio() {
    const auto* bytes = reinterpret_cast<const uint8_t*>(wifiInfo_.constData());
    const int length = static_cast<int>(wifiInfo_.size());
    audp_set_data(audp_s_.get(), bytes, length);
    // A null out makes fsk_gen_data return minus the sample count without writing. A refused text
    // returns 0, leaving blocks_ empty.
    const int32_t need = fsk_gen_data(bytes, length, nullptr, 0);
    // blocks_ is filled once per showing and replayed on each later start until teardown clears
    // it.
    if (need < 0 && blocks_.empty()) {
        blocks_.resize(static_cast<size_t>(-need));
        fsk_gen_data(bytes, length, blocks_.data(), -need);
    }
    if (!audioPlayer_) {
        audioPlayer_ = make_wave_output();
        audioPlayer_->start(k_wave_lead_in_bytes);
    }
    // exchange lets only one start go on to a feeder. The leaving_ check stops a start once
    // teardown has begun.
    if (leaving_ || running_.exchange(true)) return;
    auto stop = std::make_shared<qv::plat::StopFlag>();
    stop_ = stop;
    QPointer<QVAddDevbyAudioController> self(this);
    feeder_ = std::thread([this, self, stop] {
        FeederIo io;
        io.queued_chunks = [this] { return audioPlayer_->queued(); };
        io.enqueue = [this](const uint8_t* b, size_t n) { audioPlayer_->enqueue(b, n); };
        io.sleep = [stop](std::chrono::milliseconds d) { stop->sleep_for(d); };
        // The feeder runs only while sound is wanted and the screen is not being left. Its sleeps
        // go through the stop flag that RemainTime and teardown trigger.
        io.running = [this] { return running_.load() && !leaving_.load(); };
        run_wave_feeder(io, blocks_.data(), static_cast<int>(blocks_.size()), audp_s_.get());
        // The player is stopped and reset but kept for the next start.
        audioPlayer_->stop();
        audioPlayer_->reset();
        // Posted, not waited for: the UI thread may be joining this thread.
        qv::plat::post([self] {
            if (self) self->feederEnded();
        });
    });
    qv::plat::post([self] {
        if (self) self->StartRemainTime();
    });
}

void QVAddDevbyAudioController::feederEnded() {
    if (!tornDown_) btnReset_->setEnabled(true);
}

void QVAddDevbyAudioController::StartRemainTime() {
    if (countdown_.active()) return;
    // A negative startedAt_ means no run is in progress, so the countdown is measured from the
    // first start after a stop.
    if (startedAt_.count() < 0) startedAt_ = qv::plat::clock().now();
    remaining_ = k_play_seconds;
    remainLabel_->setText(QString::number(remaining_));
    countdown_.start(k_tick, true, [this] { RemainTime(); });
}

void QVAddDevbyAudioController::RemainTime() {
    // Measured from the clock rather than by counting ticks, so a late tick still shows the true
    // remaining time. 2.6 s elapsed rounds to 3.
    const double elapsed = (qv::plat::clock().now() - startedAt_).count() / 1000.0;
    const int seconds = static_cast<int>(std::lround(elapsed));
    remaining_ = std::max(0, k_play_seconds - seconds);
    remainLabel_->setText(QString::number(remaining_));
    if (seconds < k_play_seconds) return;
    // The sound stops; the search goes on until a camera is bound or the
    // screen is left.
    if (encoder_.joinable()) encoder_.join();
    running_ = false;
    stop_->stop();
    startedAt_ = std::chrono::milliseconds{-1};
    countdown_.stop();
    if (feeder_.joinable()) feeder_.join();
}

void QVAddDevbyAudioController::showBound() {
    qv::plat::AlertContent content;
    content.message = QStringLiteral("设备添加成功");
    content.others = {QStringLiteral("确定")};
    content.tag = k_bound_alert_tag;
    QPointer<QVAddDevbyAudioController> self(this);
    qv::plat::show_alert(this, content, [self](int) {
        // Closing the alert returns to the navigation root, if the screen still exists.
        if (self && self->navigationController()) self->navigationController()->popToRoot(true);
    });
}

void QVAddDevbyAudioController::teardown() {
    if (tornDown_) return;
    tornDown_ = true;
    // Set before the encoder is joined, so an encoder still running skips starting a feeder.
    leaving_ = true;
    if (search_) search_->close();
    running_ = false;
    countdown_.stop();
    startedAt_ = std::chrono::milliseconds{-1};
    // The player, the encoder and the samples go only after the feeder has
    // left its loop.
    if (encoder_.joinable()) encoder_.join();
    stop_->stop();
    if (feeder_.joinable()) feeder_.join();
    if (audioPlayer_) {
        audioPlayer_->stop();
        audioPlayer_->reset();
        audioPlayer_.reset();
    }
    // viewWillAppear creates a new encoder for the next showing.
    audp_s_.reset();
    blocks_.clear();
    // Releases the samples' memory, not just their count.
    blocks_.shrink_to_fit();
}
