#pragma once
// The root screen: account name (with the stored accounts), password,
// remember choice and the login button; the sign-in runs in the background
// while a shade shows its progress, and a success pushes the tab bar. It
// also opens registration and password recovery, and ends the platform
// session whenever it becomes visible again.
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <memory>

#include "app/platform/screen.h"
#include "app/platform/timer.h"
#include "app/shell/accounts/QVAccountStore.h"
#include "app/shell/core/QVLifecycle.h"
#include "app/shell/login/QVLoginSequence.h"

class QCheckBox;

namespace qv::plat {
class Overlay;
class TabBarController;
}  // namespace qv::plat

namespace qv::app {

class QVDropDown;
class QVLoginSpinner;

class QVLoginView : public plat::Screen, public QVLifecycleHandler, public QVLoginScreenRole {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kBannerPage{3};
    static constexpr std::chrono::seconds kRefreshInterval{30};
    static constexpr int kRefreshRounds = 6;
    static constexpr int kBannerPages = 3;

    explicit QVLoginView(QWidget* parent = nullptr);
    ~QVLoginView() override;

    // The screen the application shows at its root, once made.
    static QVLoginView* shared();

    QVLoginSequence& sequence() { return *sequence_; }
    QVAccountStore& accountStore() { return *store_; }
    QVDropDown* dropDown() const { return mQVDropDown_; }
    qint64 actorPower() const { return sequence_->actorPower(); }

    // Actions.
    void login() override;
    void checkboxButtonToggled(bool on);
    void RegisrerAccount();
    void RtrievePass();
    void videoByLAN();
    void SetplatformAction();
    void SetplatformOK();
    void backgroundTap();

    // Other screens, after a device was bound (any thread).
    void updateGroupOrDeviceData();
    // The application returns to the foreground: the spinner turns again.
    void StartAnimationInterface();
    void applicationWillEnterForeground() override { StartAnimationInterface(); }
    // The periodic tree reload (six rounds of 30 seconds).
    void refreshlistTimerInterface();

    void SetImageListBgHide(bool hide);
    void SetCheckboxSelected(bool selected);

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;

private:
    void buildUi();
    void setControlsEnabled(bool enabled);
    void setLabelInfo(const QString& percent, const QString& stage);
    void showShade(bool shown);
    void loginSuccess(qint64 actorPower);
    void refreshTreeScreen();
    plat::TabBarController* tabBar() const;

    std::unique_ptr<QVAccountStore> store_;
    QVLoginSequence* sequence_;
    QVDropDown* mQVDropDown_ = nullptr;
    QLineEdit* userPassword_ = nullptr;
    QCheckBox* checkboxButton_ = nullptr;
    QPushButton* btnLogin_ = nullptr;
    QPushButton* btnRegister_ = nullptr;
    QPushButton* btnRetrievePass_ = nullptr;
    QPushButton* btnSetPlatform_ = nullptr;
    QPushButton* btnLAN_ = nullptr;
    QLabel* textLabel_ = nullptr;
    QLabel* imageListbg_ = nullptr;
    QWidget* banner_ = nullptr;
    QLabel* pageCtrl_ = nullptr;
    QWidget* platformSetView_ = nullptr;
    QLineEdit* textPlatform_ = nullptr;
    QWidget* shadeView_ = nullptr;
    QVLoginSpinner* loadRoundImgView_ = nullptr;
    QLabel* loadLabel_ = nullptr;
    QLabel* progressLable_ = nullptr;
    plat::Timer timeChange_;
    plat::Timer refreshlistTimer_;
    int bannerPage_ = 0;
    int refreshCount_ = 0;
};

}  // namespace qv::app
