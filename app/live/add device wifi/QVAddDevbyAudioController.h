#pragma once
// The sound screen of the Wi-Fi set-up: it plays the set-up text through the
// speaker with both encoders for 31 seconds while it searches the local
// network; each camera that answers is bound (once per serial number, never
// one already in the account) and the first success closes the search and
// shows "设备添加成功".
//
//   UI thread:    appear -> search, encode (bg) -> feeder thread, countdown
//   feeder:       blocks ×4, tones, rest 9 s, ... while running
//   countdown:    31 s -> running off (the feeder ends the sound)
//   search:       answer -> binder -> bind thread -> first success closes
//   disappear:    search closed, running off, feeder joined, then the
//                 output, encoder and samples go

#include <QByteArray>
#include <QPointer>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "AudioHandle/audp.h"
#include "app/platform/background.h"
#include "app/platform/screen.h"
#include "app/platform/timer.h"
#include "wave_output.h"

class QLabel;
class QPushButton;

namespace qv::wifi {
class WaveBinder;
class WaveSearch;
}  // namespace qv::wifi

class QVAddDevbyAudioController : public qv::plat::Screen {
    Q_OBJECT
public:
    explicit QVAddDevbyAudioController(QByteArray wifiInfo, QWidget* parent = nullptr);
    ~QVAddDevbyAudioController() override;

    bool isRunning() const { return running_.load(); }
    bool searching() const;
    int remainingSeconds() const { return remaining_; }
    bool countingDown() const { return countdown_.active(); }
    // Samples of the block message (for tests).
    const std::vector<int16_t>& blockSamples() const { return blocks_; }

    static constexpr int k_play_seconds = 31;

protected:
    void viewWillAppear() override;
    void viewWillDisappear() override;

private:
    void AutoStartAudioPlay();
    void StartSetWifiInfoFromAudio();
    void StartRemainTime();
    void RemainTime();
    void feederEnded();
    void showBound();
    void teardown();

    QByteArray wifiInfo_;
    audp_ptr audp_s_;
    std::vector<int16_t> blocks_;
    std::unique_ptr<qv::wifi::WaveOutput> audioPlayer_;
    std::atomic<bool> running_{false};
    std::atomic<bool> leaving_{false};
    // A new flag per sound: a stopped flag stays stopped.
    std::shared_ptr<qv::plat::StopFlag> stop_ = std::make_shared<qv::plat::StopFlag>();
    std::thread feeder_;
    std::thread encoder_;
    std::shared_ptr<qv::wifi::WaveSearch> search_;
    std::shared_ptr<qv::wifi::WaveBinder> binder_;
    qv::plat::Timer countdown_;
    std::chrono::milliseconds startedAt_{-1};
    int remaining_ = k_play_seconds;
    QLabel* remainLabel_;
    QPushButton* btnReset_;
    bool tornDown_ = false;
};
