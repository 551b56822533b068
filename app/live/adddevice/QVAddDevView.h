#pragma once
// The add-device menu: the three ways of adding a camera (sound-wave Wi-Fi
// set-up, scanned code, serial number), with its rotating halo. Presented
// modally inside a navigation of its own.

#include "app/platform/screen.h"

class QLabel;
class QVariantAnimation;

class QVAddDevView : public qv::plat::Screen {
    Q_OBJECT
public:
    explicit QVAddDevView(QWidget* parent = nullptr);

    // The menu inside a navigation of its own, ready to present.
    static qv::plat::Screen* makeFlow();

    void startHaloAnimation();
    bool haloRunning() const;

    // One turn every 2 s, 2000 times.
    static constexpr int k_halo_turn_ms = 2000;
    static constexpr int k_halo_turns = 2000;

protected:
    void viewWillAppear() override;
    void viewDidDisappear() override;

private:
    QLabel* HaloImageView_;
    QVariantAnimation* halo_ = nullptr;
};
