#pragma once
// Changes the signed-in account's password: the old password and the new
// one twice, checked, then the "ModifyPassword" request through the
// session's generic call. After a change the user signs in again.
#include <QLineEdit>
#include <QPushButton>
#include <optional>

#include "app/platform/screen.h"
#include "sdk/sdk_types.h"

namespace qv::app {

class QVPasswordModidyController : public plat::Screen {
    Q_OBJECT
public:
    enum Tag { kOldTag = 101, kNewTag = 102, kConfirmTag = 103 };

    explicit QVPasswordModidyController(QWidget* parent = nullptr);

    void modifyPassword();
    void pushBack();
    // The return key in the field with that tag.
    void textFieldShouldReturn(int tag);
    // Sends the request on the calling (background) thread; true when the
    // platform answered that the password changed.
    static bool isModifyPassword(sdk_server_handle server, const QString& oldPassword,
                                 const QString& newPassword);
    // The same; no value when no reply came (the session may be gone).
    static std::optional<bool> askModifyPassword(sdk_server_handle server,
                                                 const QString& oldPassword,
                                                 const QString& newPassword);

private:
    QLineEdit* field(int tag) const;

    QLineEdit* oldField_;
    QLineEdit* newField_;
    QLineEdit* confirmField_;
    QPushButton* btnModify_;
    QPushButton* btnBack_;
    QString oldPassword_;
    QString newPassword_;
    QString newPasswordConfirm_;
};

}  // namespace qv::app
