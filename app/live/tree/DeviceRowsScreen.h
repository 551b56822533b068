#pragma once
// What the device tree screen and the group list screen share: the search
// field and its buttons, the add-device button, the list of rows, the
// channel sheet, opening the player and group lists, and deleting a camera.
// The decisions are the controller's; this screen presents them.

#include <QPointer>
#include <atomic>
#include <memory>

#include "app/platform/screen.h"
#include "device_rows_controller.h"

class QHBoxLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QVBoxLayout;

namespace qv::tree {

class DeviceRowsScreen : public qv::plat::Screen {
    Q_OBJECT
public:
    DeviceRowsScreen(RowsMode mode, int64_t actor, QWidget* parent = nullptr);
    ~DeviceRowsScreen() override;

    DeviceRowsController& controller() { return controller_; }
    int64_t deviceActor() const { return controller_.deviceActor(); }
    // Fills the list from the controller.
    void reloadTable();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // After the unbind of a delete has answered (UI thread); the session's
    // tree is refreshed whatever happens here.
    virtual void afterDelete(const DeleteTarget& target, int result);
    // The session's node collections were replaced or rebuilt: the rows
    // follow.
    virtual void collectionsChanged();
    // The navigation the player and group lists are pushed on.
    virtual qv::plat::NavigationController* pushTarget() const;
    void openAddDeviceMenu();

    QVBoxLayout* layout_;
    QHBoxLayout* toolbar_;
    QLineEdit* textSearch_;
    QPushButton* btnSearch_;
    QPushButton* btnCancelSearch_;
    QPushButton* btnAddDev_;
    QListWidget* table_;
    // Cleared when the screen goes, so late background work finds it gone.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);

private:
    void rowClicked(int row);
    void deleteRequested(int row);
    void runAction(const RowAction& action);
    void startSearchField();
    void runSearch();
    void cancelSearch();

    DeviceRowsController controller_;
};

}  // namespace qv::tree
