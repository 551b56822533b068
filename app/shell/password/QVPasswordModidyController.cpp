/*
 * Lets a signed-in user change the account password through a form. The constructor copies each
 * field's text into oldPassword_, newPassword_ and newPasswordConfirm_ as it changes, and
 * modifyPassword reads those members. The return key in a field runs that field's check and then
 * moves focus forward. modifyPassword first checks the inputs locally. It then runs
 * askModifyPassword inside a progress shade through the session call. After a change it updates
 * the stored password, the vault and the notification profile, and returns the window to its root.
 * The first closure passed to ProgressHud::run writes a shared flag that the second closure reads.
 */
#include "app/shell/password/QVPasswordModidyController.h"

#include <QVBoxLayout>

#include "app/platform/navigation_controller.h"
#include "app/platform/progress_hud.h"
#include "app/shell/accounts/password_vault.h"
#include "app/shell/core/session_call.h"
#include "app/shell/password/password_rules.h"
#include "app/shell/session/shell_labels.h"
#include "app/shell/session/shell_session.h"
#include "sdk/sdk.h"

namespace qv::app {

QVPasswordModidyController::QVPasswordModidyController(QWidget* parent) : Screen(parent) {
    setObjectName("QVPasswordModidyController");
    setTitle("修改密码");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    btnBack_ = addHeader(this, column, "修改密码", [this] { pushBack(); });
    oldField_ = makeField(this, "textOldPassword", "旧密码", kOldTag, true);
    newField_ = makeField(this, "textNewPassword", "新密码", kNewTag, true);
    confirmField_ = makeField(this, "textConfirmPassword", "确认新密码", kConfirmTag, true);
    btnModify_ = new QPushButton("确认修改", this);
    btnModify_->setObjectName("btnModify");
    btnModify_->setMinimumHeight(40);
    connect(btnModify_, &QPushButton::clicked, this, &QVPasswordModidyController::modifyPassword);
    for (QWidget* w :
         std::initializer_list<QWidget*>{oldField_, newField_, confirmField_, btnModify_})
        column->addWidget(w);
    column->addStretch(1);
    // makeField stores each field's tag property. Each lambda captures that tag, so one handler
    // serves all three fields. Because textChanged keeps the members current, modifyPassword sees
    // typed text even if return was never pressed.
    for (QLineEdit* f : {oldField_, newField_, confirmField_}) {
        const int tag = f->property("tag").toInt();
        connect(f, &QLineEdit::returnPressed, this, [this, tag] { textFieldShouldReturn(tag); });
        connect(f, &QLineEdit::textChanged, this, [this, tag](const QString& text) {
            if (tag == kOldTag) oldPassword_ = text;
            if (tag == kNewTag) newPassword_ = text;
            if (tag == kConfirmTag) newPasswordConfirm_ = text;
        });
    }
}

// Any tag other than the old or new tag maps to the confirm field.
QLineEdit* QVPasswordModidyController::field(int tag) const {
    switch (tag) {
        case kOldTag:
            return oldField_;
        case kNewTag:
            return newField_;
        default:
            return confirmField_;
    }
}

void QVPasswordModidyController::pushBack() {
    if (plat::NavigationController* nav = navigationController()) nav->pop(true);
}

void QVPasswordModidyController::textFieldShouldReturn(int tag) {
    QLineEdit* f = field(tag);
    f->clearFocus();
    // The new field's text is passed along so that the confirm field can be compared with it. A
    // message is shown before the action is carried out.
    const FieldReturnVerdict v = checkPasswordField(tag, f->text(), newField_->text());
    if (!v.message.isEmpty()) showPostAlertMessage(v.message);
    // Every non-Accept verdict returns here, so focus stays on the field or the field is cleared,
    // and focus does not move on.
    switch (v.action) {
        case FieldReturnAction::Refocus:
            f->setFocus();
            return;
        case FieldReturnAction::Clear:
            f->clear();
            return;
        case FieldReturnAction::ClearRefocus:
            f->clear();
            f->setFocus();
            return;
        case FieldReturnAction::Accept:
            break;
    }
    if (tag == kConfirmTag && v.message.isEmpty()) newPassword_ = f->text();
    // Focus moves old to new to confirm. Return in the confirm field leaves focus cleared.
    if (tag == kOldTag) newField_->setFocus();
    if (tag == kNewTag) confirmField_->setFocus();
}

bool QVPasswordModidyController::isModifyPassword(sdk_server_handle server,
                                                  const QString& oldPassword,
                                                  const QString& newPassword) {
    // No reply and a refusal both give false.
    return askModifyPassword(server, oldPassword, newPassword).value_or(false);
}

std::optional<bool> QVPasswordModidyController::askModifyPassword(sdk_server_handle server,
                                                                  const QString& oldPassword,
                                                                  const QString& newPassword) {
    // A null handle gives no value, the same as a lost reply, so the session call can treat it as
    // retryable.
    if (!server) return std::nullopt;
    const QByteArray envelope = modifyPasswordEnvelope(oldPassword, newPassword);
    char* reply = nullptr;
    int length = 0;
    // Whether a reply came is judged only by the reply pointer. The buffer comes from the SDK and
    // is released with sdk_free after it is read.
    sdk_server_common_command(server, "ModifyPassword", envelope.constData(), &reply, &length);
    if (!reply) return std::nullopt;
    const bool changed = readModifyPasswordReply(reply, length);
    sdk_free(reply);
    return changed;
}

void QVPasswordModidyController::modifyPassword() {
    // Compares the three typed texts with the remembered login password. A non-empty refusal is
    // shown and nothing is sent.
    const QString refusal =
        verifyPassword(oldPassword_, newPassword_, newPasswordConfirm_, loginPass());
    if (!refusal.isEmpty()) {
        showPostAlertMessage(refusal);
        return;
    }
    const sdk_server_handle server = currentServer();
    // The texts are copied by value because the closures can run after this screen is gone.
    // `changed` carries the result from the work closure to the completion closure.
    const QString oldPassword = oldPassword_;
    const QString newPassword = newPassword_;
    auto changed = std::make_shared<bool>(false);
    // The window's own navigation, where a success signs out, also when this
    // screen is gone by the time the answer comes.
    QPointer<QWidget> windowRoot = plat::cover_host(this);
    plat::ProgressHud::run(
        this, "正在修改...",
        [server, oldPassword, newPassword, changed](const std::function<void(QString)>&) {
            // Only a request that got no reply is sent again (after a lost
            // session was re-established): a refusal is the platform's answer.
            *changed = call_on_session(
                           app_session(), server,
                           [&](sdk_server_handle s) {
                               // The retry predicate after this lambda repeats the call only when
                               // it returned no value.
                               return askModifyPassword(s, oldPassword, newPassword);
                           },
                           [](const std::optional<bool>& got) { return !got.has_value(); })
                           .value_or(false);
        },
        [windowRoot, changed, newPassword] {
            // false covers both a refusal and a request that still got no reply after the retry.
            if (!*changed) {
                showPostAlertMessage("修改失败，可能因为是子账号而没有权限");
                return;
            }
            showPostAlertMessage("修改成功，请重新登录");
            // The remembered password follows the change, so the next
            // login does not fill in a stale one.
            setLoginPass(newPassword);
            const QString name = loginUserName();
            // The vault entry is overwritten only if one already exists for this name. An account
            // with no stored password gets none.
            passwordVault().lookup(name, [name, newPassword](std::optional<QString> stored) {
                if (stored) passwordVault().store(name, newPassword);
            });
            QStringList profile = notificationProfile();
            // The profile is rewritten, in memory and in storage, only when it has exactly four
            // entries. Its fourth entry becomes "0".
            if (profile.size() == 4) {
                profile[3] = "0";
                setNotificationProfile(profile);
                writeNotificationProfile(profile);
            }
            // The session ends wherever the change was made (the settings
            // tab, or a menu entry over a form in a navigation of its own):
            // the window's navigation goes back to the login screen, with
            // nothing left presented over it.
            if (windowRoot) plat::return_to_window_root(windowRoot, true);
        });
}

}  // namespace qv::app
