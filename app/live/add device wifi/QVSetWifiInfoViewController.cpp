/*
 * Builds the two screens that come before the sound screen. The network form's next button checks
 * the name and password, then pushes the instructions screen carrying the set-up text formed from
 * them. The instructions screen's start button pushes a QVAddDevbyAudioController with that same
 * text. While the file's statics are initialized, it also installs the form as the add-device
 * flow's Wi-Fi entry and registers three demo steps: open the form, open the instructions, and
 * return to the tree.
 */
#include "QVSetWifiInfoViewController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "QVAddDevbyAudioController.h"
#include "app/live/adddevice/add_device_links.h"
#include "app/live/tree/QVExpandViewController.h"
#include "app/live/tree/tree_demo.h"
#include "app/platform/demo_input.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/registry.h"
#include "app/platform/toast.h"
#include "wifi_setup_text.h"
#include "wifi_ssid.h"

QVSetWifiInfoViewController::QVSetWifiInfoViewController(QWidget* parent) : Screen(parent) {
    setObjectName("QVSetWifiInfoViewController");
    setTitle(QStringLiteral("声波配置"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("请输入摄像机要接入的Wi-Fi网络"), this));
    // The name is filled from the network the machine is on, or left empty when none can be read;
    // an empty name then stops nextStep with the "请确认手机接入了wifi网络" message.
    wifiName_ = new QLineEdit(qv::wifi::current_wifi_ssid().value_or(QString()), this);
    wifiName_->setObjectName("wifiName");
    wifiName_->setPlaceholderText(QStringLiteral("Wi-Fi名称"));
    wifiPassword_ = new QLineEdit(this);
    wifiPassword_->setObjectName("wifiPassword");
    wifiPassword_->setPlaceholderText(QStringLiteral("Wi-Fi密码"));
    wifiPassword_->setEchoMode(QLineEdit::Password);
    auto* next = new QPushButton(QStringLiteral("下一步"), this);
    next->setObjectName("nextStepButton");
    layout->addWidget(wifiName_);
    layout->addWidget(wifiPassword_);
    layout->addWidget(next);
    layout->addStretch();
    connect(next, &QPushButton::clicked, this, [this] { nextStep(); });
    // Return in either field only drops that field's focus; the form goes on only through the next
    // button.
    for (QLineEdit* e : {wifiName_, wifiPassword_})
        connect(e, &QLineEdit::returnPressed, e, [e] { e->clearFocus(); });
}

void QVSetWifiInfoViewController::nextStep() {
    // The name is checked before the password: an empty name and a 7-character password show only
    // the name message, and the screen stays.
    if (const auto error = qv::wifi::wifi_form_error(wifiName_->text(), wifiPassword_->text())) {
        qv::plat::show_toast(*error);
        return;
    }
    // A form that is not inside a navigation stack does nothing on next.
    if (navigationController() == nullptr) return;
    // For name HomeNet and password 12345678 the pushed screen carries the quoted text S:HomeNet,
    // line feed, P:12345678, line feed.
    navigationController()->push(
        new QVMatchDeviceController(qv::wifi::setup_text(wifiName_->text(), wifiPassword_->text())),
        true);
}

// The text is kept so that each press of start can hand its own copy to a new sound screen.
QVMatchDeviceController::QVMatchDeviceController(QByteArray wifiInfo, QWidget* parent)
    : Screen(parent), wifiInfo_(std::move(wifiInfo)) {
    setObjectName("QVMatchDeviceController");
    setTitle(QStringLiteral("声波配置"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("1. 给摄像机通电，等待提示音\n"
                                           "2. 将手机靠近摄像机，调大音量\n"
                                           "3. 点击开始，摄像机听到声波后自动连接Wi-Fi"),
                            this);
    text->setObjectName("matchInstructions");
    auto* start = new QPushButton(QStringLiteral("开始配置"), this);
    start->setObjectName("startMatchButton");
    layout->addWidget(text);
    layout->addWidget(start);
    layout->addStretch();
    connect(start, &QPushButton::clicked, this, [this] {
        if (navigationController())
            navigationController()->push(new QVAddDevbyAudioController(wifiInfo_), true);
    });
}

namespace {

// Runs once while this file's statics are initialized; the flag itself is never read.
const bool registered = [] {
    qv::adddevice::add_device_links().wifiSetup = [] { return new QVSetWifiInfoViewController; };
    // Fails when the tree presents no navigation flow; otherwise it drops whatever the flow had
    // pushed and starts again from a fresh form.
    qv::app::register_demo_step(236, "wifi-setup", [](qv::app::DemoContext& c) {
        QVExpandViewController* tree = qv::tree::demo_tree_screen(c);
        auto* flow =
            tree ? qobject_cast<qv::plat::NavigationController*>(tree->presentedScreen()) : nullptr;
        if (flow == nullptr) return false;
        flow->popToRoot(false);
        auto* screen = new QVSetWifiInfoViewController;
        flow->push(screen, false);
        // The && chain returns true only if the form became visible and both fields took their
        // text, stopping at the first failure.
        return c.wait_until([screen] { return screen->isVisible(); }, 0) &&
               qv::plat::type_text(screen->findChild<QLineEdit*>("wifiName"),
                                   QStringLiteral("HomeNet")) &&
               qv::plat::type_text(screen->findChild<QLineEdit*>("wifiPassword"),
                                   QStringLiteral("12345678"));
    });
    // No popToRoot here, so the instructions are stacked on whatever the previous step left in the
    // flow.
    qv::app::register_demo_step(238, "wifi-match", [](qv::app::DemoContext& c) {
        QVExpandViewController* tree = qv::tree::demo_tree_screen(c);
        auto* flow =
            tree ? qobject_cast<qv::plat::NavigationController*>(tree->presentedScreen()) : nullptr;
        if (flow == nullptr) return false;
        // The instructions; the sound screen itself searches the network, so
        // the demo stops here.
        auto* screen = new QVMatchDeviceController(qv::wifi::setup_text("HomeNet", "12345678"));
        flow->push(screen, false);
        return c.wait_until([screen] { return screen->isVisible(); }, 0);
    });
    qv::app::register_demo_step(239, "back-to-tree", [](qv::app::DemoContext& c) {
        qv::tree::demo_back_to_tree(c);
        QVExpandViewController* tree = qv::tree::demo_tree_screen(c);
        // Passes only when the tree presents nothing and no screen on the main stack presents
        // anything either.
        bool closed = tree != nullptr && tree->presentedScreen() == nullptr;
        for (qv::plat::Screen* s : c.nav->stack())
            if (s->presentedScreen() != nullptr) closed = false;
        return closed && c.wait_until([tree] { return tree->isVisible(); }, 0);
    });
    return true;
}();

}  // namespace
