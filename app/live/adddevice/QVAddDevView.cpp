#include "QVAddDevView.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "QVAddDevbySN.h"
#include "add_device_links.h"
#include "app/live/tree/screen_links.h"
#include "app/platform/navigation_controller.h"

QVAddDevView::QVAddDevView(QWidget* parent) : Screen(parent) {
    setObjectName("QVAddDevView");
    setTitle(QStringLiteral("添加设备"));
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
        if (auto* nav = navigationController()) nav->dismiss(true);
    });
    connect(net, &QPushButton::clicked, this, [this] {
        if (auto& make = qv::adddevice::add_device_links().wifiSetup;
            make && navigationController())
            navigationController()->push(make(), true);
    });
    connect(code, &QPushButton::clicked, this, [this] {
        if (auto& make = qv::adddevice::add_device_links().byCode; make && navigationController()) {
            auto* s = make();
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
    auto* nav = new qv::plat::NavigationController(new QVAddDevView);
    nav->setObjectName("add_device_flow");
    return nav;
}

void QVAddDevView::viewWillAppear() {
    startHaloAnimation();
}

void QVAddDevView::viewDidDisappear() {
    if (halo_) halo_->stop();
}

void QVAddDevView::startHaloAnimation() {
    if (halo_ == nullptr) {
        halo_ = new QVariantAnimation(this);
        halo_->setObjectName("rotationAnimation");
        halo_->setStartValue(0.0);
        halo_->setEndValue(360.0);
        halo_->setDuration(k_halo_turn_ms);
        halo_->setLoopCount(k_halo_turns);
        connect(halo_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            HaloImageView_->setProperty("rotation", v);
            // The halo's glyph turns by changing its hue as it goes round.
            HaloImageView_->setStyleSheet(QString("font-size: 96px; color: hsv(%1, 160, 220);")
                                              .arg(static_cast<int>(v.toDouble()) % 360));
        });
    }
    if (halo_->state() != QAbstractAnimation::Running) halo_->start();
}

bool QVAddDevView::haloRunning() const {
    return halo_ && halo_->state() == QAbstractAnimation::Running;
}

namespace {

const bool registered = [] {
    qv::tree::screen_links().addDeviceMenu = [] { return QVAddDevView::makeFlow(); };
    return true;
}();

}  // namespace
