#include "app/shell/settings/QVAboutView.h"

#include <QDesktopServices>
#include <QUrl>
#include <QVBoxLayout>

#include "app/platform/navigation_controller.h"
#include "app/shell/session/shell_labels.h"
#include "app/shell/session/shell_session.h"

namespace qv::app {

QVAboutView::QVAboutView(QWidget* parent) : Screen(parent) {
    setObjectName("QVAboutView");
    setTitle("关于");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    // addHeader hides the navigation bar and wires its back button to GoBackAction, which pops
    // this screen when it sits in a navigation controller and does nothing otherwise.
    btnBack_ = addHeader(this, column, "关于", [this] { GoBackAction(); });
    column->addStretch(1);
    labappname_ = new QLabel(this);
    labappname_->setObjectName("labappname");
    labappname_->setStyleSheet("font-size: 22px; font-weight: bold;");
    labVersion_ = new QLabel(this);
    labVersion_->setObjectName("labVersion");
    labcopyright_ = new QLabel(this);
    labcopyright_->setObjectName("labcopyright");
    labcopyright_->setWordWrap(true);
    labcompany_ = new QLabel(this);
    labcompany_->setObjectName("labcompany");
    labcompany_->setWordWrap(true);
    for (QLabel* l : {labappname_, labVersion_, labcopyright_, labcompany_}) {
        l->setAlignment(Qt::AlignCenter);
        column->addWidget(l);
    }
    btnCall_ = new QPushButton(this);
    btnCall_->setObjectName("btnCustomerCall");
    connect(btnCall_, &QPushButton::clicked, this, [this] { CustomerCallAction(); });
    column->addWidget(btnCall_);
    column->addStretch(2);
}

void QVAboutView::viewDidLoad() {
    // The labels come from the application's information and "AppInfo".
    labappname_->setText(appDisplayName());
    labVersion_->setText("版本 " + appVersion());
    labcopyright_->setText(appInfo("OEMCNCopyRight"));
    labcompany_->setText(appInfo("OEMENCopyRight"));
    const QString phone = appInfo("OEMPhone");
    btnCall_->setText("客服电话: " + phone);
    // With no "OEMPhone" the button shows only the prefix and stays disabled, so the empty-number
    // case is also refused in CustomerCallAction.
    btnCall_->setEnabled(!phone.isEmpty());
}

void QVAboutView::viewWillAppear() {
    // The bar is hidden again on every appearance, not only once when addHeader runs at
    // construction.
    setNavigationBarHidden(true);
}

void QVAboutView::GoBackAction() {
    if (plat::NavigationController* nav = navigationController()) nav->pop(true);
}

QString QVAboutView::CustomerCallAction() {
    const QString phone = appInfo("OEMPhone");
    // An empty number opens nothing and returns an empty string. A number 123 would open and
    // return "tel:123".
    if (phone.isEmpty()) return {};
    const QString address = QString("tel:%1").arg(phone);
    QDesktopServices::openUrl(QUrl(address));
    return address;
}

}  // namespace qv::app
