#pragma once
// Adding a camera from the code printed on it: scanning fills the serial
// number and key, the user may type a name, and the add button binds the
// camera under a 20-second time-out and names it ("Ipcamera" when blank).

#include <QPointer>
#include <atomic>
#include <memory>

#include "app/platform/background.h"
#include "app/platform/screen.h"
#include "app/platform/short_sound.h"
#include "qr_capture.h"

class QLabel;
class QLineEdit;
class QPushButton;

class QVAddDevbyCode : public qv::plat::Screen {
    Q_OBJECT
public:
    explicit QVAddDevbyCode(QWidget* parent = nullptr);
    ~QVAddDevbyCode() override;

    void StartScan();
    void AddDevbyCode();
    bool isReading() const { return isReading_; }
    // A recognised code, from the capture's queue.
    void captureOutput(const QString& type, const QString& text);
    // Beeps played so far (a code recognised).
    int beeps() const { return beeps_; }
    // The beep, from the application's resources (null when it does not
    // load).
    const qv::plat::ShortSound* audioPlayer() const { return audioPlayer_.get(); }

    static constexpr std::chrono::seconds k_add_timeout{20};

protected:
    void viewDidDisappear() override;

private:
    bool startReading();
    void stopReading();
    void loadBeepSound();
    // Stops the scan and puts the start button back.
    void endScan();
    // Scanning ends without a code: the camera could not start or failed.
    void cameraUnavailable();
    void codeRead(const QString& text);
    void showResult(bool ok);

    QLabel* labelSN_;
    QLabel* labelKEY_;
    QLineEdit* textName_;
    QPushButton* btnStartScan_;
    QPushButton* btnAddDev_;
    QLabel* resultImage_;
    QPointer<QWidget> videoPreviewLayer_;
    std::atomic<bool> isReading_{false};
    int beeps_ = 0;
    std::shared_ptr<qv::plat::ShortSound> audioPlayer_;
    std::unique_ptr<qv::qr::QrCaptureSource> capture_;
    qv::plat::SerialQueue myQueue_{"myQueue"};
};
