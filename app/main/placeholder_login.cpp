#include "app/main/placeholder_login.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/platform/app_config.h"
#include "app/platform/registry.h"

namespace qv::app {

PlaceholderLogin::PlaceholderLogin(QWidget* parent) : Screen(parent) {
    setObjectName("QVLoginView");
    setTitle(QStringLiteral("登录"));
    auto* layout = new QVBoxLayout(this);
    const auto config = qv::plat::AppConfig::load();
    auto* server = new QLabel(
        QStringLiteral("服务器: %1:%2").arg(config.service_url).arg(config.service_port), this);
    server->setObjectName("login_server");
    auto* user = new QLineEdit(launch_options().user, this);
    user->setObjectName("login_user");
    user->setPlaceholderText(QStringLiteral("用户名"));
    // Stretches of 1 above and 2 below place the label and field a third of the way down the free
    // space.
    layout->addStretch(1);
    layout->addWidget(server);
    layout->addWidget(user);
    layout->addStretch(2);
}

}  // namespace qv::app
