/*
 * Builds the camera picker as a search field above a list whose rows keep each camera's serial
 * number under a custom item role. Rows come from the list the caller gives or, by default, from
 * the session's devices through sessionDevices. Typing filters through the camera list's search,
 * and clicking a row emits the row's text and serial number before the picker pops itself off the
 * navigation stack.
 */
#include "app/records/patrol/QVPatrolSelectController.h"

#include <QVBoxLayout>

#include "app/platform/navigation_controller.h"
#include "app/shell/core/QVAppDelegate.h"

namespace {
// Role under which each row stores its serial number, read back in choose; the display text stays
// the row name.
constexpr int k_sn_role = Qt::UserRole + 1;

// A node text; the node keeps it (only copied here).
QString take_text(int (*get)(sdk_node_handle, char**), sdk_node_handle node, bool* read) {
    char* text = nullptr;
    *read = get(node, &text) == 0 && text;
    return *read ? QString::fromUtf8(text) : QString();
}
}  // namespace

QList<QVPatrolCameraRow> QVPatrolSelectController::sessionDevices() {
    QList<QVPatrolCameraRow> rows;
    for (const QVObjNodePtr& node : QVAppDelegate::sharedAppDelegate()->AllDevice()) {
        // Nodes that are null or have no SDK handle are skipped before any text is read.
        if (!node || !node->getNodeHandel()) continue;
        bool has_sn = false, has_name = false;
        // Channels carry no serial number of their own: they are not cameras
        // the patrol services know.
        const QString sn = take_text(&sdk_node_get_sn, node->getNodeHandel(), &has_sn);
        const QString name = take_text(&sdk_node_get_name, node->getNodeHandel(), &has_name);
        // A device whose name cannot be read is listed under its serial number, so serial "A1"
        // with an unreadable name becomes the row {"A1", "A1"}.
        if (has_sn && !sn.isEmpty()) rows << QVPatrolCameraRow{has_name ? name : sn, sn};
    }
    return rows;
}

QVPatrolSelectController::QVPatrolSelectController(QWidget* parent)
    : QVPatrolSelectController(sessionDevices(), parent) {}

QVPatrolSelectController::QVPatrolSelectController(const QList<QVPatrolCameraRow>& devices,
                                                   QWidget* parent)
    : Screen(parent),
      cameras_(devices),
      search_(new QLineEdit(this)),
      list_(new QListWidget(this)) {
    setObjectName(QStringLiteral("QVPatrolSelectController"));
    setTitle(QStringLiteral("选择摄像机"));
    search_->setObjectName(QStringLiteral("patrol_camera_search"));
    search_->setPlaceholderText(QStringLiteral("名称/sn号"));
    search_->setClearButtonEnabled(true);
    list_->setObjectName(QStringLiteral("patrol_camera_list"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(search_);
    layout->addWidget(list_);
    // An empty search shows the full row list again; any other text is filtered by the camera
    // list's search.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        show_rows(text.isEmpty() ? cameras_.rows() : cameras_.search(text));
    });
    connect(list_, &QListWidget::itemClicked, this, &QVPatrolSelectController::choose);
    show_rows(cameras_.rows());
}

void QVPatrolSelectController::show_rows(const QList<QVPatrolCameraRow>& rows) {
    list_->clear();
    for (const auto& row : rows) {
        auto* item = new QListWidgetItem(row.name, list_);
        item->setData(k_sn_role, row.sn);
        // The all-cameras row is recognised by its empty serial number together with the
        // allDevices() name and gets a folder icon; every other row gets a computer icon.
        item->setIcon(
            style()->standardIcon(row.sn.isEmpty() && row.name == QVPatrolCameraList::allDevices()
                                      ? QStyle::SP_DirIcon
                                      : QStyle::SP_ComputerIcon));
    }
}

void QVPatrolSelectController::choose(QListWidgetItem* item) {
    if (!item) return;
    // The opener hears of the choice before the picker goes.
    emit deviceChanged(item->text(), item->data(k_sn_role).toString());
    // Without a navigation controller the signal is still emitted, but the picker stays on screen.
    if (auto* nav = navigationController()) nav->pop();
}
