#include "QVAddDevbySN.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "add_device_links.h"
#include "app/platform/dialogs.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/progress_hud.h"
#include "bind_flow.h"
#include "sn_form.h"

namespace {

QLineEdit* field(QWidget* parent, const char* name, const QString& hint, int tag) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setPlaceholderText(hint);
    e->setProperty("tag", tag);
    return e;
}

// The tall phone screen (640 × 1136 pixels, 568 points high) slides less.
bool tall_screen(const QWidget* w) {
    const QWidget* top = w->window();
    return top != nullptr && top->height() >= 568;
}

}  // namespace

QVAddDevbySN::QVAddDevbySN(QWidget* parent) : Screen(parent) {
    setObjectName("QVAddDevbySN");
    auto* outer = new QVBoxLayout(this);
    form_ = new QWidget(this);
    outer->addWidget(form_);
    auto* layout = new QVBoxLayout(form_);
    textSN_ = field(form_, "textSN", QStringLiteral("请输入设备SN号"), 0);
    textKey_ = field(form_, "textKey", QStringLiteral("请输入设备Key"), 1);
    textName_ = field(form_, "textName", QStringLiteral("请输入设备名称"), 2);
    textName_->installEventFilter(this);
    alarmLabel_ = new QLabel(form_);
    alarmLabel_->setObjectName("alarmLabel");
    btnAddDev_ = new QPushButton(QStringLiteral("添加"), form_);
    btnAddDev_->setObjectName("btnAddDev");
    for (QWidget* w :
         std::initializer_list<QWidget*>{textSN_, textKey_, textName_, alarmLabel_, btnAddDev_})
        layout->addWidget(w);
    layout->addStretch();
    connect(btnAddDev_, &QPushButton::clicked, this, [this] { AddDevbySN(); });
    for (QLineEdit* e : {textSN_, textKey_, textName_})
        connect(e, &QLineEdit::returnPressed, e, [e] { e->clearFocus(); });
}

bool QVAddDevbySN::eventFilter(QObject* watched, QEvent* event) {
    if (watched == textName_) {
        if (event->type() == QEvent::FocusIn) slideFrame(true);
        if (event->type() == QEvent::FocusOut) slideFrame(false);
    }
    return Screen::eventFilter(watched, event);
}

void QVAddDevbySN::slideFrame(bool up) {
    const int d = qv::adddevice::name_slide_distance(true, tall_screen(this));
    slide_ += up ? d : -d;
    form_->move(form_->x(), form_->y() + (up ? -d : d));
}

void QVAddDevbySN::AddDevbySN() {
    const auto form =
        qv::adddevice::trimmed_form(textSN_->text(), textKey_->text(), textName_->text());
    alarmLabel_->setStyleSheet("color: red;");
    if (const auto error = qv::adddevice::sn_form_error(form)) {
        alarmLabel_->setText(*error);
        return;
    }
    alarmLabel_->clear();
    qv::plat::ProgressHud::showOn(this, QStringLiteral("正在添加设备..."));
    QPointer<QVAddDevbySN> self(this);
    qv::adddevice::start_bind(
        {form.sn, form.key, form.name}, k_add_timeout,
        [self](bool ok) {
            if (self) self->showResult(ok);
        },
        [self] {
            if (!self) return;
            self->alarmLabel_->setText(QStringLiteral("添加设备超时"));
            qv::plat::ProgressHud::hide_all(self);
        });
}

void QVAddDevbySN::showResult(bool ok) {
    qv::plat::ProgressHud::hide_all(this);
    qv::plat::AlertContent content;
    content.message = ok ? QStringLiteral("添加成功") : QStringLiteral("添加失败");
    content.others = {QStringLiteral("继续添加"), QStringLiteral("列表界面")};
    QPointer<QVAddDevbySN> self(this);
    qv::plat::show_alert(this, content, [self](int index) {
        // 0 "继续添加": the form keeps its texts for the next camera.
        if (index == 1 && self) qv::adddevice::finish_add_flow(self);
    });
}
