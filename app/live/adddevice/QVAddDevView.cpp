/*
 * Builds the add-device menu, which is the root of a navigation flow the tree screen presents. Its
 * buttons push the Wi-Fi form and the code screen through the add-device links when these are set,
 * and the SN form directly; the back button dismisses the whole flow. A halo label turns while the
 * menu is shown. While the file's statics are initialized, it installs makeFlow as the tree's
 * add-device entry and registers two demo steps.
 */
#include "QVAddDevView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "QVAddDevbySN.h"
#include "add_device_links.h"
#include "app/live/tree/QVExpandViewController.h"
#include "app/live/tree/screen_links.h"
#include "app/live/tree/tree_demo.h"
#include "app/platform/demo_input.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/registry.h"

QVAddDevView::QVAddDevView(QWidget* parent) : Screen(parent) {
    setObjectName("QVAddDevView");
    setTitle(QStringLiteral("添加设备"));
    // With the bar hidden, the menu's own back button is the way out.
    setNavigationBarHidden(true);
    auto* layout = new QVBoxLayout(this);
    auto* back = new QPushButton(QStringLiteral("返回"), this);
    back->setObjectName("btnBack");
    HaloImageView_ = new QLabel(QStringLiteral("◎"), this);
    HaloImageView_->setObjectName("HaloImageView");
    HaloImageView_->setAlignment(Qt::AlignCenter);
    HaloImageView_->setStyleSheet("font-size: 96px; color: #4aa3df;");
    auto* net = new QPushButton(QStringLiteral("声波配置添加"), this);
    net->setObjectName("btnNet");
    auto* code = new QPushButton(QStringLiteral("扫描二维码添加"), this);
    code->setObjectName("btnCode");
    auto* labCode = new QLabel(QStringLiteral("扫描设备机身上的二维码"), this);
    labCode->setObjectName("labCodeCon");
    auto* sn = new QPushButton(QStringLiteral("输入SN添加"), this);
    sn->setObjectName("btnSn");
    auto* labSn = new QLabel(QStringLiteral("输入设备的SN号和Key"), this);
    labSn->setObjectName("labSnCon");
    layout->addWidget(back, 0, Qt::AlignLeft);
    layout->addWidget(HaloImageView_, 1);
    layout->addWidget(net);
    layout->addWidget(code);
    layout->addWidget(labCode);
    layout->addWidget(sn);
    layout->addWidget(labSn);
    layout->addStretch();

    connect(back, &QPushButton::clicked, this, [this] {
        // Dismisses the whole flow rather than popping, since the menu is its root.
        if (auto* nav = navigationController()) nav->dismiss(true);
    });
    connect(net, &QPushButton::clicked, this, [this] {
        // The Wi-Fi link is installed by the Wi-Fi form's file; while it is empty, the button does
        // nothing.
        if (auto& make = qv::adddevice::add_device_links().wifiSetup;
            make && navigationController())
            navigationController()->push(make(), true);
    });
    connect(code, &QPushButton::clicked, this, [this] {
        if (auto& make = qv::adddevice::add_device_links().byCode; make && navigationController()) {
            auto* s = make();
            // The title is set after the link makes the screen, so it overrides whatever title
            // that screen gave itself.
            s->setTitle(QStringLiteral("条形码添加"));
            navigationController()->push(s, true);
        }
    });
    connect(sn, &QPushButton::clicked, this, [this] {
        if (!navigationController()) return;
        auto* s = new QVAddDevbySN;
        s->setTitle(QStringLiteral("SN添加"));
        navigationController()->push(s, true);
    });
}

qv::plat::Screen* QVAddDevView::makeFlow() {
    // The navigation controller takes the new menu as its root.
    auto* nav = new qv::plat::NavigationController(new QVAddDevView);
    nav->setObjectName("add_device_flow");
    return nav;
}

void QVAddDevView::viewWillAppear() {
    startHaloAnimation();
}

void QVAddDevView::viewDidDisappear() {
    // Stopped after the menu disappears, so the next appearance starts the turn again from 0.
    if (halo_) halo_->stop();
}

void QVAddDevView::startHaloAnimation() {
    // Created once, on the first appearance, and parented to the view so it goes with it.
    if (halo_ == nullptr) {
        halo_ = new QVariantAnimation(this);
        halo_->setObjectName("rotationAnimation");
        halo_->setStartValue(0.0);
        halo_->setEndValue(360.0);
        halo_->setDuration(k_halo_turn_ms);
        // k_halo_turns passes from 0 to 360, each lasting k_halo_turn_ms; after the last one
        // haloRunning reports false.
        halo_->setLoopCount(k_halo_turns);
        connect(halo_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            HaloImageView_->setProperty("rotation", v);
            // The halo's glyph turns by changing its hue as it goes round.
            HaloImageView_->setStyleSheet(QString("font-size: 96px; color: hsv(%1, 160, 220);")
                                              .arg(static_cast<int>(v.toDouble()) % 360));
        });
    }
    // Keeps a second appearance from restarting a running turn from 0.
    if (halo_->state() != QAbstractAnimation::Running) halo_->start();
}

bool QVAddDevView::haloRunning() const {
    return halo_ && halo_->state() == QAbstractAnimation::Running;
}

namespace {

// The add-device flow the tree screen presented, for the demo steps.
qv::plat::NavigationController* demo_flow(qv::app::DemoContext& c) {
    // Presents a new flow when the tree presents nothing; a presented screen that is not a
    // navigation controller gives nothing.
    QVExpandViewController* tree = qv::tree::demo_tree_screen(c);
    if (tree == nullptr) return nullptr;
    if (tree->presentedScreen() == nullptr) tree->present(QVAddDevView::makeFlow(), false);
    return qobject_cast<qv::plat::NavigationController*>(tree->presentedScreen());
}

const bool registered = [] {
    qv::tree::screen_links().addDeviceMenu = [] { return QVAddDevView::makeFlow(); };
    qv::app::register_demo_step(230, "add-device-menu", [](qv::app::DemoContext& c) {
        // Goes back to the tree first, so the menu opens on a fresh flow.
        qv::tree::demo_back_to_tree(c);
        auto* flow = demo_flow(c);
        return flow != nullptr && c.wait_until([flow] { return flow->isVisible(); }, 0);
    });
    qv::app::register_demo_step(232, "add-by-sn", [](qv::app::DemoContext& c) {
        auto* flow = demo_flow(c);
        if (flow == nullptr) return false;
        // Drops forms pushed by earlier steps before pushing a new one.
        flow->popToRoot(false);
        auto* form = new QVAddDevbySN;
        form->setTitle(QStringLiteral("SN添加"));
        flow->push(form, false);
        // A serial number one character short shows the form's message.
        if (!c.wait_until([form] { return form->isVisible(); }, 0) ||
            !qv::plat::type_text(form->findChild<QLineEdit*>("textSN"), "ABCDEFGHIJKL") ||
            !qv::plat::click_button(form->findChild<QPushButton*>("btnAddDev"))) {
            c.note = QStringLiteral("the form could not be filled in");
            return false;
        }
        // The message's text is recorded in the note whether or not it became visible; only the
        // wait decides the result.
        auto* message = form->findChild<QLabel*>("alarmLabel");
        const bool shown = c.wait_until(
            [message] { return message->isVisible() && !message->text().isEmpty(); }, 0);
        c.note = QStringLiteral("a 12-character serial number: %1").arg(message->text());
        return shown;
    });
    return true;
}();

}  // namespace
