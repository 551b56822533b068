/*
 * The add-by-serial-number screen builds its form, and on the add button trims and checks the
 * three texts. On valid input it shows a busy shade and hands the bind to start_bind under
 * k_add_timeout. Exactly one of the result and time-out callbacks then runs on the UI thread, each
 * through a QPointer because the screen may have closed meanwhile. A result hides the shade and
 * offers an alert whose second button closes the whole flow through finish_add_flow.
 */
#include "QVAddDevbySN.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "add_device_links.h"
#include "app/platform/dialogs.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/progress_hud.h"
#include "bind_flow.h"
#include "sn_form.h"

namespace {

// One line edit with its object name, placeholder and a "tag" property: 0, 1 and 2 for serial
// number, key and name.
QLineEdit* field(QWidget* parent, const char* name, const QString& hint, int tag) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setPlaceholderText(hint);
    e->setProperty("tag", tag);
    return e;
}

}  // namespace

QVAddDevbySN::QVAddDevbySN(QWidget* parent) : Screen(parent) {
    setObjectName("QVAddDevbySN");
    // The form stays where it is while the name is typed: a desktop has no
    // on-screen keyboard to make room for, and a form that moved would take
    // the add button from under the pointer.
    auto* layout = new QVBoxLayout(this);
    textSN_ = field(this, "textSN", QStringLiteral("请输入设备SN号"), 0);
    textKey_ = field(this, "textKey", QStringLiteral("请输入设备Key"), 1);
    textName_ = field(this, "textName", QStringLiteral("请输入设备名称"), 2);
    alarmLabel_ = new QLabel(this);
    alarmLabel_->setObjectName("alarmLabel");
    btnAddDev_ = new QPushButton(QStringLiteral("添加"), this);
    btnAddDev_->setObjectName("btnAddDev");
    for (QWidget* w :
         std::initializer_list<QWidget*>{textSN_, textKey_, textName_, alarmLabel_, btnAddDev_})
        layout->addWidget(w);
    layout->addStretch();
    connect(btnAddDev_, &QPushButton::clicked, this, [this] { AddDevbySN(); });
    // Return only drops the focus; the add starts from the button alone.
    for (QLineEdit* e : {textSN_, textKey_, textName_})
        connect(e, &QLineEdit::returnPressed, e, [e] { e->clearFocus(); });
}

void QVAddDevbySN::AddDevbySN() {
    const auto form =
        qv::adddevice::trimmed_form(textSN_->text(), textKey_->text(), textName_->text());
    // Red holds for every text this label gets below: the check messages and the time-out message.
    alarmLabel_->setStyleSheet("color: red;");
    // The first failing check wins: a 12-character serial number with an empty key shows only the
    // serial-number message.
    if (const auto error = qv::adddevice::sn_form_error(form)) {
        alarmLabel_->setText(*error);
        return;
    }
    // Valid input clears a message left by an earlier attempt.
    alarmLabel_->clear();
    auto* busy =
        qv::plat::ProgressHud::showOn(this, QString::fromUtf8(qv::adddevice::k_binding_label));
    // The callbacks may run after the screen was destroyed; each one tests this pointer before
    // touching it.
    QPointer<QVAddDevbySN> self(this);
    qv::adddevice::start_bind(
        {form.sn, form.key, form.name}, k_add_timeout, busy,
        [self](bool ok) {
            if (self) self->showResult(ok);
        },
        [self] {
            if (!self) return;
            // The time-out path hides the shade itself; the result path hides it in showResult.
            self->alarmLabel_->setText(QStringLiteral("添加设备超时"));
            qv::plat::ProgressHud::hide_all(self);
        });
}

void QVAddDevbySN::showResult(bool ok) {
    qv::plat::ProgressHud::hide_all(this);
    qv::plat::AlertContent content;
    content.message = ok ? QStringLiteral("添加成功") : QStringLiteral("添加失败");
    // The order here sets the index the handler receives: 0 continues, 1 goes back to the list.
    content.others = {QStringLiteral("继续添加"), QStringLiteral("列表界面")};
    QPointer<QVAddDevbySN> self(this);
    qv::plat::show_alert(this, content, [self](int index) {
        // 0 "继续添加": the form keeps its texts for the next camera.
        if (index == 1 && self) qv::adddevice::finish_add_flow(self);
    });
}
