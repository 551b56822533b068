#pragma once
// The record list: the phone's local recordings (play, delete once the user
// has said so) and, with the right to, the device tree for a search of
// recordings kept on devices. The tree's rows follow the session's node
// collections: a new sign-in that replaces the session's tree rebuilds them
// from the new one.

#include <QStringList>
#include <vector>

#include "app/platform/screen.h"
#include "app/shell/core/QVObjNode.h"

class QListWidget;
class QPushButton;

namespace qv::app {

// Bit of the session's rights mask that allows remote recordings.
inline constexpr int64_t k_remote_records_right = 4;

// A row of the remote tree.
struct RecordTreeRow {
    QVNodeRef node;
    int level = 1;
    QString name;
    bool group = false;
    bool expanded = false;
    std::vector<RecordTreeRow> children;
};

class QVRecordListViewController : public qv::plat::Screen {
    Q_OBJECT
public:
    explicit QVRecordListViewController(QWidget* parent = nullptr);

    // Given by the opener before the screen loads.
    int64_t deviceActor = 0;
    QString localVideoPath;
    std::vector<QVObjNodePtr> expandViewArray;  // the level-1 nodes

    void segAction(int segment);
    // Asks before the recording of that row is deleted, file and row.
    void deleteLocalRow(int row);
    void selectLocalRow(int row);
    void selectRemoteRow(int row);

    const QStringList& localRecordList() const { return local_; }
    const std::vector<const RecordTreeRow*>& remoteNodeList() const { return shown_; }

protected:
    void viewDidLoad() override;

private:
    void collectionsChanged();
    void initLoadLocalData();
    void removeLocalRecord(const QString& name);
    void fillNodesArray();
    void fillDisplayArray();
    void reloadLocal();
    void reloadRemote();

    QPushButton* seg_local_;
    QPushButton* seg_remote_;
    QListWidget* local_table_;
    QListWidget* remote_table_;
    QPushButton* delete_;
    QStringList local_;
    std::vector<RecordTreeRow> tree_nodes_;
    std::vector<const RecordTreeRow*> shown_;
};

}  // namespace qv::app
