/*
 * Builds the login screen and wires it to a QVLoginSequence. The form feeds login(), and the
 * sequence's signals drive the busy shade, the error text and, on success, the main tab bar. The
 * screen owns the account store. The sequence writes to it through a storeAccount function that
 * runs on the UI thread while the background step waits. Each appearance restarts the banner dots,
 * fills in the remembered account, ends any session still held and may start an automatic login. A
 * global guarded pointer gives other code the latest screen built, and two timers drive the banner
 * and a bounded run of background reloads.
 */
#include "app/shell/login/QVLoginView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/platform/background.h"
#include "app/platform/main_tabs.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/overlay.h"
#include "app/platform/registry.h"
#include "app/platform/tab_bar_controller.h"
#include "app/platform/ui_thread.h"
#include "app/records/patrol/QVShopPatrol.h"
#include "app/shell/accounts/QVDropDown.h"
#include "app/shell/core/QVAppDelegate.h"
#include "app/shell/login/login_screens.h"
#include "app/shell/session/shell_session.h"
#include "app/shell/settings/QVSettingController.h"
#include "app/shell/traffic/QVTrafficService.h"

namespace qv::app {

// The busy picture: an arc turning once every 1.5 seconds while shown.
class QVLoginSpinner : public QWidget {
public:
    explicit QVLoginSpinner(QWidget* parent) : QWidget(parent) {
        setObjectName("loadRoundImgView");
        setFixedSize(56, 56);
        turn_.setStartValue(0.0);
        turn_.setEndValue(360.0);
        turn_.setDuration(1500);
        // A thousand loops of 1.5 s give about 25 minutes of turning before the animation stops by
        // itself.
        turn_.setLoopCount(1000);
        // Each animation step stores the angle and asks for a repaint, and paintEvent draws with
        // that angle.
        QObject::connect(&turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            angle_ = v.toDouble();
            update();
        });
    }
    void start() {
        // Starting only when not running keeps a repeated start from jumping the arc back to 0°.
        if (turn_.state() != QAbstractAnimation::Running) turn_.start();
    }
    void stop() { turn_.stop(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Turning about the centre spins the arc in place. Qt takes arc angles in sixteenths of a
        // degree, so 270 * 16 draws three quarters of a circle.
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(angle_);
        p.setPen(QPen(QColor(255, 255, 255), 5, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(-22, -22, 44, 44), 0, 270 * 16);
    }

private:
    QVariantAnimation turn_;
    double angle_ = 0;
};

namespace {

// The latest screen constructed; the QPointer turns null once that screen is deleted.
QPointer<QVLoginView> g_shared;

// The busy overlay of the login screen: it dims the screen and holds the
// spinner, the percentage and the stage text.
class LoginShade : public plat::Overlay {
public:
    explicit LoginShade(QWidget* host) : Overlay(host, true) { setObjectName("login_shade"); }
};

}  // namespace

// Null before any screen is built or after the latest one is deleted; an earlier screen still
// alive is never returned.
QVLoginView* QVLoginView::shared() {
    return g_shared.data();
}

QVLoginView::QVLoginView(QWidget* parent) : Screen(parent) {
    setObjectName("QVLoginView");
    setTitle("登录");
    setNavigationBarHidden(true);
    // A screen built later replaces this one as shared().
    g_shared = this;
    store_ = std::make_unique<QVAccountStore>(accountPaths(), passwordVault());
    QVLoginSession session = makeLoginSession();
    // The account files are the screen's; the background step hands the
    // writing to the UI thread and waits for it.
    QPointer<QVLoginView> self(this);
    // Captures only a guarded pointer: the background step may call it after the screen is gone,
    // and then nothing is written.
    session.storeAccount = [self](const QString& name, const QString& password, bool remember) {
        // post_and_wait blocks until the job has run, so the name and password captured by
        // reference stay valid while the UI thread uses them.
        plat::post_and_wait([&] {
            if (!self) return;
            self->store_->StoreUserInfo(name, password, remember);
            setNotificationProfile(self->store_->storeNotificationInfo(name));
        });
    };
    session.startTraffic = [] { QVTrafficService::shared().StartnetstatisticsTimer(); };
    // Parented to the screen, so it is deleted with it; background jobs it hands out do not hold
    // it.
    sequence_ = new QVLoginSequence(std::move(session), this);
    buildUi();

    connect(sequence_, &QVLoginSequence::progress, this, &QVLoginView::setLabelInfo);
    // When the sequence goes idle the controls come back and the shade hides; login() and
    // setLabelInfo show the shade, not this handler.
    connect(sequence_, &QVLoginSequence::busyChanged, this, [this](bool busy) {
        setControlsEnabled(!busy);
        if (!busy) showShade(false);
    });
    connect(sequence_, &QVLoginSequence::failed, this, [this](const QString& text) {
        textLabel_->setText(text);
        textLabel_->show();
    });
    connect(sequence_, &QVLoginSequence::succeeded, this, &QVLoginView::loginSuccess);
    // The keyring did not take the password of the account shown.
    connect(&QVRememberNotice::instance(), &QVRememberNotice::notRemembered, this,
            [this](const QString& account) {
                // Unticks the box only when the account the keyring refused is the one now in the
                // name field.
                if (mQVDropDown_->textName()->text() == account) checkboxButton_->setChecked(false);
            });
    // Queued, so the tree screen is refreshed from the event loop even when nodesRebuilt is
    // emitted on a background thread or in the middle of a call.
    connect(
        sequence_, &QVLoginSequence::nodesRebuilt, this, [this] { refreshTreeScreen(); },
        Qt::QueuedConnection);
}

QVLoginView::~QVLoginView() = default;

void QVLoginView::buildUi() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 16);
    column->setSpacing(10);

    banner_ = new QWidget(this);
    banner_->setObjectName("LoginScrView");
    banner_->setMinimumHeight(150);
    banner_->setStyleSheet(
        "#LoginScrView { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #1d4e89, "
        "stop:1 #3aa0d8); border-radius: 6px; }");
    auto* bannerColumn = new QVBoxLayout(banner_);
    auto* brand = new QLabel(appDisplayName(), banner_);
    brand->setObjectName("login_brand");
    brand->setStyleSheet("color: white; font-size: 26px; font-weight: bold;");
    brand->setAlignment(Qt::AlignCenter);
    pageCtrl_ = new QLabel(banner_);
    pageCtrl_->setObjectName("pageCtrl");
    pageCtrl_->setAlignment(Qt::AlignCenter);
    pageCtrl_->setStyleSheet("color: white;");
    bannerColumn->addStretch(1);
    bannerColumn->addWidget(brand);
    bannerColumn->addStretch(1);
    bannerColumn->addWidget(pageCtrl_);
    column->addWidget(banner_);

    userPassword_ = new QLineEdit(this);
    userPassword_->setObjectName("login_password");
    userPassword_->setEchoMode(QLineEdit::Password);
    userPassword_->setPlaceholderText("密码");
    connect(userPassword_, &QLineEdit::returnPressed, this,
            [this] { userPassword_->clearFocus(); });
    checkboxButton_ = new QCheckBox("记住密码", this);
    checkboxButton_->setObjectName("checkboxButton");
    connect(checkboxButton_, &QCheckBox::toggled, this, &QVLoginView::checkboxButtonToggled);

    mQVDropDown_ = new QVDropDown(*store_, userPassword_, checkboxButton_, this);
    connect(mQVDropDown_, &QVDropDown::listShown, this,
            [this](bool shown) { SetImageListBgHide(!shown); });
    imageListbg_ = new QLabel(this);
    imageListbg_->setObjectName("imageListbg");
    imageListbg_->hide();

    column->addWidget(mQVDropDown_);
    column->addWidget(userPassword_);
    column->addWidget(checkboxButton_);

    btnLogin_ = new QPushButton("登录", this);
    btnLogin_->setObjectName("btnLogin");
    btnLogin_->setMinimumHeight(40);
    connect(btnLogin_, &QPushButton::clicked, this, &QVLoginView::login);
    column->addWidget(btnLogin_);

    textLabel_ = new QLabel(this);
    textLabel_->setObjectName("textLabel");
    textLabel_->setStyleSheet("color: #c0392b;");
    textLabel_->setAlignment(Qt::AlignCenter);
    textLabel_->setWordWrap(true);
    column->addWidget(textLabel_);

    auto* links = new QHBoxLayout;
    btnRegister_ = new QPushButton("注册用户", this);
    btnRegister_->setObjectName("btnRegister");
    btnRegister_->setFlat(true);
    connect(btnRegister_, &QPushButton::clicked, this, &QVLoginView::RegisrerAccount);
    btnRetrievePass_ = new QPushButton("忘记密码", this);
    btnRetrievePass_->setObjectName("btnRetrievePass");
    btnRetrievePass_->setFlat(true);
    connect(btnRetrievePass_, &QPushButton::clicked, this, &QVLoginView::RtrievePass);
    btnSetPlatform_ = new QPushButton("服务器设置", this);
    btnSetPlatform_->setObjectName("btnSetPlatform");
    btnSetPlatform_->setFlat(true);
    connect(btnSetPlatform_, &QPushButton::clicked, this, &QVLoginView::SetplatformAction);
    // The cameras of the local network, when the application has that list.
    btnLAN_ = new QPushButton("局域网设备", this);
    btnLAN_->setObjectName("btnLAN");
    btnLAN_->setFlat(true);
    connect(btnLAN_, &QPushButton::clicked, this, &QVLoginView::videoByLAN);
    btnLAN_->setVisible(find_action(entry_name::lan_devices).has_value());
    links->addWidget(btnRegister_);
    links->addWidget(btnLAN_);
    links->addStretch(1);
    links->addWidget(btnSetPlatform_);
    links->addWidget(btnRetrievePass_);
    column->addLayout(links);
    column->addStretch(1);

    // The platform address dialog.
    platformSetView_ = new QWidget(this);
    platformSetView_->setObjectName("platformSetView");
    auto* dialog = new QHBoxLayout(platformSetView_);
    textPlatform_ = new QLineEdit(platformSetView_);
    textPlatform_->setObjectName("textPlatform");
    textPlatform_->setProperty("tag", 10);
    auto* ok = new QPushButton("确定", platformSetView_);
    ok->setObjectName("btnPlatformOK");
    connect(ok, &QPushButton::clicked, this, &QVLoginView::SetplatformOK);
    dialog->addWidget(textPlatform_, 1);
    dialog->addWidget(ok);
    // Inserted before the final stretch, so the dialog sits under the links when shown.
    column->insertWidget(column->count() - 1, platformSetView_);
    platformSetView_->hide();

    // Tab follows the form as it is read: the two fields first (a password
    // typed after one Tab from the name lands in its field), then the
    // buttons from the top, the account list's button and its list before
    // the rest.
    const QList<QWidget*> order{mQVDropDown_->textName(),
                                userPassword_,
                                mQVDropDown_->dropButton(),
                                mQVDropDown_->mtableView(),
                                checkboxButton_,
                                btnLogin_,
                                btnRegister_,
                                btnLAN_,
                                btnSetPlatform_,
                                btnRetrievePass_,
                                textPlatform_,
                                ok};
    // Chains each widget to the next, giving Tab the order the list spells out.
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void QVLoginView::viewDidLoad() {
    // The address dialog has no way in on this screen's first showing.
    btnSetPlatform_->hide();
    refreshlistTimer_.stop();
}

void QVLoginView::viewWillAppear() {
    // Traffic is counted while signed in only.
    QVTrafficService::shared().StopnetstatisticsTimer();
    bannerPage_ = 0;
    pageCtrl_->setText("● ○ ○");
    // Every kBannerPage the filled dot moves one place and wraps after the last page; with three
    // pages, page 1 reads ○ ● ○.
    timeChange_.start(kBannerPage, true, [this] {
        bannerPage_ = (bannerPage_ + 1) % kBannerPages;
        QStringList dots(kBannerPages, "○");
        dots[bannerPage_] = "●";
        pageCtrl_->setText(dots.join(' '));
    });
    refreshlistTimer_.stop();

    // The account list first: a password it forgets (an account no longer
    // listed) is then not filled in below.
    const QVariantList accounts = store_->GetLocalUserListInfo();
    const QVRememberedAccount last = store_->remenberLoginAccount();
    // A remembered password comes from the keyring later; an automatic login
    // starts once it is there.
    const bool autoLogin = takeAutoLogin();
    // Only a remembered account with a name waits for the keyring. Any other automatic login
    // starts at the end with whatever the fields hold.
    const bool awaitPassword = autoLogin && last.remember && !last.name.isEmpty();
    if (!last.name.isEmpty()) {
        mQVDropDown_->textName()->setText(last.name);
        fillRememberedPassword(*store_, last, mQVDropDown_->textName(), userPassword_,
                               [this, awaitPassword] {
                                   // The keyring callback starts the login only when the automatic
                                   // login is waiting for this password.
                                   if (awaitPassword) login();
                               });
    }
    checkboxButton_->setChecked(last.remember);
    // A name given on the command line fills an empty field.
    if (mQVDropDown_->textName()->text().isEmpty())
        mQVDropDown_->textName()->setText(launch_options().user);
    mQVDropDown_->RefreshUserListInfo(accounts);

    // Each appearance ends a session still held before any new login can start; without a server
    // this does nothing.
    sequence_->endSession();
    if (autoLogin && !awaitPassword) login();
}

void QVLoginView::viewWillDisappear() {
    timeChange_.stop();
    showShade(false);
}

void QVLoginView::setControlsEnabled(bool enabled) {
    mQVDropDown_->textName()->setEnabled(enabled);
    userPassword_->setEnabled(enabled);
    btnLogin_->setEnabled(enabled);
}

// The shade and its labels are built on first show and kept; hiding stops the spinner and deletes
// nothing.
void QVLoginView::showShade(bool shown) {
    if (!shown) {
        if (loadRoundImgView_) loadRoundImgView_->stop();
        if (shadeView_) shadeView_->hide();
        return;
    }
    if (!shadeView_) {
        shadeView_ = new LoginShade(this);
        auto* column = new QVBoxLayout(shadeView_);
        column->addStretch(1);
        loadRoundImgView_ = new QVLoginSpinner(shadeView_);
        column->addWidget(loadRoundImgView_, 0, Qt::AlignHCenter);
        loadLabel_ = new QLabel(shadeView_);
        loadLabel_->setObjectName("loadLabel");
        loadLabel_->setStyleSheet("color: white; font-size: 18px;");
        loadLabel_->setAlignment(Qt::AlignCenter);
        progressLable_ = new QLabel(shadeView_);
        progressLable_->setObjectName("progressLable");
        progressLable_->setStyleSheet("color: white;");
        progressLable_->setAlignment(Qt::AlignCenter);
        column->addWidget(loadLabel_);
        column->addWidget(progressLable_);
        column->addStretch(1);
    }
    shadeView_->show();
    shadeView_->raise();
    loadRoundImgView_->start();
}

void QVLoginView::setLabelInfo(const QString& percent, const QString& stage) {
    // Progress can arrive before the shade exists, so it is built here on demand; loadLabel_ and
    // progressLable_ exist after that.
    if (!shadeView_) showShade(true);
    textLabel_->hide();
    loadLabel_->setText(percent);
    // The sequence's first 5% step passes a null stage and so keeps the previous stage text.
    if (!stage.isNull()) progressLable_->setText(stage);
}

void QVLoginView::login() {
    mQVDropDown_->textName()->clearFocus();
    userPassword_->clearFocus();
    // The shade goes up before the sequence checks the fields; an early refusal hides it again
    // through busyChanged.
    showShade(true);
    textLabel_->clear();
    sequence_->login(mQVDropDown_->textName()->text(), userPassword_->text(),
                     checkboxButton_->isChecked());
}

void QVLoginView::checkboxButtonToggled(bool on) {
    checkboxButton_->setChecked(on);
}

void QVLoginView::SetCheckboxSelected(bool selected) {
    checkboxButton_->setChecked(selected);
}

void QVLoginView::SetImageListBgHide(bool hide) {
    imageListbg_->setVisible(!hide);
}

void QVLoginView::backgroundTap() {
    mQVDropDown_->textName()->clearFocus();
    userPassword_->clearFocus();
    textPlatform_->clearFocus();
    if (mQVDropDown_->showList()) mQVDropDown_->HideDropdown();
}

void QVLoginView::RegisrerAccount() {
    auto* nav = new plat::NavigationController(makeRegisterScreen());
    nav->setObjectName("register_navigation");
    present(nav, true);
}

void QVLoginView::RtrievePass() {
    auto* nav = new plat::NavigationController(makeRetrievePassScreen());
    nav->setObjectName("retrieve_navigation");
    present(nav, true);
}

void QVLoginView::videoByLAN() {
    plat::NavigationController* nav = navigationController();
    // Does nothing when there is no such entry or the screen has no navigation stack.
    if (const auto lan = find_action(entry_name::lan_devices); lan && nav)
        nav->push(lan->make(), true);
}

void QVLoginView::SetplatformAction() {
    textPlatform_->setText(currentServerStr());
    platformSetView_->show();
}

void QVLoginView::SetplatformOK() {
    storePlatformAddress(textPlatform_->text());
    platformSetView_->hide();
}

plat::TabBarController* QVLoginView::tabBar() const {
    plat::NavigationController* nav = navigationController();
    return nav ? nav->find<plat::TabBarController>() : nullptr;
}

void QVLoginView::loginSuccess(qint64 actorPower) {
    plat::TabBarController* tabs = nullptr;
    // When this screen is on the delegate's login stack, the delegate shows the main tab bar.
    // Otherwise a new tab bar is pushed on the stack that holds the screen.
    if (QVAppDelegate* d = QVAppDelegate::sharedAppDelegate();
        d && d->navigationControllerLogin() == navigationController()) {
        tabs = qobject_cast<plat::TabBarController*>(d->showMainTabBar());
    } else if (plat::NavigationController* nav = navigationController()) {
        tabs = make_main_tab_bar();
        tabs->setObjectName("main_tab_bar");
        nav->push(tabs, true);
    }
    // Without a tab bar there is no settings screen to tell the rights to.
    if (!tabs) return;
    // Leaving the tab bar is logout's job, not a back button's.
    tabs->setNavigationBarHidden(true);
    // The tabs built from the session read its rights mask themselves; the
    // settings tab is also told it, and learns, off the UI thread, whether
    // the account may use pedestrian counting.
    for (int i = 0; i < tabs->count(); ++i) {
        auto* settings = qobject_cast<QVSettingController*>(tabs->screenAt(i));
        if (settings == nullptr) continue;
        settings->setDeviceActor(actorPower);
        QPointer<QVSettingController> screen(settings);
        // The question may block, so it runs off the UI thread; the answer is posted back and
        // dropped if the settings screen is gone.
        plat::run_in_background([screen] {
            const bool power = QVShopPatrol::sharedShopPatrol().isPowerOfPedestrianCounting();
            plat::post([screen, power] {
                if (screen) screen->setPowerOfPedestrianCounting(power);
            });
        });
    }
}

void QVLoginView::updateGroupOrDeviceData() {
    sequence_->updateGroupOrDeviceData();
}

void QVLoginView::refreshTreeScreen() {
    // The device tree screen follows the session's collections.
    if (QVAppDelegate* d = QVAppDelegate::sharedAppDelegate()) d->announceCollectionsRebuilt();
}

void QVLoginView::StartAnimationInterface() {
    // Posted, so it may be called from any thread; the spinner restarts only while the shade
    // exists and is visible.
    plat::post([self = QPointer<QVLoginView>(this)] {
        if (self && self->loadRoundImgView_ && self->shadeView_ && self->shadeView_->isVisible())
            self->loadRoundImgView_->start();
    });
}

void QVLoginView::refreshlistTimerInterface() {
    plat::post([self = QPointer<QVLoginView>(this)] {
        // A running refresh timer is left alone, so a repeated call does not restart the count.
        if (!self || self->refreshlistTimer_.active()) return;
        self->refreshCount_ = 0;
        // Each tick below kRefreshRounds hands one reload job to a background thread; the next
        // tick resets the count and stops the timer. With three rounds, ticks 1 to 3 reload and
        // tick 4 stops.
        self->refreshlistTimer_.start(kRefreshInterval, true, [self] {
            if (!self) return;
            if (self->refreshCount_ < kRefreshRounds) {
                ++self->refreshCount_;
                // The job holds what it needs; the screen may go meanwhile.
                plat::run_in_background(self->sequence_->reloadInBackground());
            } else {
                self->refreshCount_ = 0;
                self->refreshlistTimer_.stop();
            }
        });
    });
}

}  // namespace qv::app
