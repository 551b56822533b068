/*
 * Builds the alert's widgets according to its type and relays its two buttons. The constructor
 * stores the texts, picks the interface name and creates either the Wi-Fi form for type 3 or three
 * labels, a text view and a field, of which it shows only those the type needs, with OK and cancel
 * below. Enable flags and the network name set before showing take effect in showEvent. The
 * authentication and encryption buttons each open or close a QVuiDropDown kept in a QPointer, and
 * the drop-down's delegate call removes it again. Showing, hiding and destruction are reported to
 * the cover-focus functions, which also get the first say on Tab.
 */
#include "app/shell/common/QVAlertView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/platform/cover_focus.h"

const QStringList& QVAlertView::authModes() {
    // Index 0 of each list is the text its button starts with.
    static const QStringList l{"OPEN", "WAP-PSK", "WAP2-PSK"};
    return l;
}

const QStringList& QVAlertView::encryptTypes() {
    static const QStringList l{"TKIP", "AES"};
    return l;
}

namespace {
QString or_empty(const QString& s) {
    // A null QString becomes an empty non-null one; any other text, an empty one included, is kept
    // as it is.
    return s.isNull() ? QString("") : s;
}
QLabel* label(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);  // outside text is never markup
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    return l;
}
}  // namespace

QVAlertView::QVAlertView(int64_t type, const QString& titel, const QString& message,
                         const QString& btnOk, const QString& btnCancel, const QString&,
                         bool isPortrait, QWidget* parent)
    : QWidget(parent),
      mytype_(type),
      mytitel_(or_empty(titel)),
      mymessage_(or_empty(message)),
      mybtnok_(or_empty(btnOk)),
      mybtncancel_(or_empty(btnCancel)) {
    setObjectName("QVAlertView");
    setAutoFillBackground(true);
    // The desktop window has one shape; the tall-phone files serve it.
    layout_ = type == 3
                  ? "QVAlertSetDevWifiLoginView"
                  : (isPortrait ? "QVAlertViewPortraitIphone5" : "QVAlertViewLanscapeIphone5");
    auto* v = new QVBoxLayout(this);
    btnOk_ = new QPushButton(this);
    btnOk_->setObjectName("btnOk");
    btnCancel_ = new QPushButton(this);
    btnCancel_->setObjectName("btnCancel");
    // Only type 3 builds the Wi-Fi widgets; for the other types those pointers stay null, which
    // SelectedAuthMode, SelectedEncryptype, BtnPassSecureAction and TopBackground check.
    if (type == 3) {
        LabwifiName_ = label(this, "LabwifiName");
        TextSSID_ = new QLineEdit(this);
        TextSSID_->setObjectName("TextSSID");
        TextwifiPass_ = new QLineEdit(this);
        TextwifiPass_->setObjectName("TextwifiPass");
        TextwifiPass_->setEchoMode(QLineEdit::Password);
        BtnPassSecure_ = new QPushButton(QStringLiteral("显示"), this);
        BtnPassSecure_->setObjectName("BtnPassSecure");
        // Checkable so that it shows pressed while the password is visible; BtnPassSecureAction
        // sets that state itself.
        BtnPassSecure_->setCheckable(true);
        btnAuthmode_ = new QPushButton(authModes()[0], this);
        btnAuthmode_->setObjectName("btnAuthmode");
        btnEncryptype_ = new QPushButton(encryptTypes()[0], this);
        btnEncryptype_->setObjectName("btnEncryptype");
        v->addWidget(LabwifiName_);
        v->addWidget(TextSSID_);
        auto* pass = new QHBoxLayout;
        pass->addWidget(TextwifiPass_);
        pass->addWidget(BtnPassSecure_);
        v->addLayout(pass);
        v->addWidget(btnAuthmode_);
        v->addWidget(btnEncryptype_);
        connect(BtnPassSecure_, &QPushButton::clicked, this, [this] { BtnPassSecureAction(); });
        connect(btnAuthmode_, &QPushButton::clicked, this, [this] { SelectedAuthMode(); });
        connect(btnEncryptype_, &QPushButton::clicked, this, [this] { SelectedEncryptype(); });
        connect(TextSSID_, &QLineEdit::returnPressed, TextSSID_, &QWidget::clearFocus);
        connect(TextwifiPass_, &QLineEdit::returnPressed, TextwifiPass_, &QWidget::clearFocus);
    } else {
        updateTitel_ = label(this, "updateTitel");
        updateTitel_->setStyleSheet("color: red;");
        AlertTitel_ = label(this, "AlertTitel");
        labelModify_ = label(this, "labelModify");
        textView_ = new QTextEdit(this);
        textView_->setObjectName("textView");
        textView_->setReadOnly(true);
        textField_ = new QLineEdit(this);
        textField_->setObjectName("textField");
        // All five are laid out and hidden; the branches below show only the ones the type needs,
        // and a type other than 0, 1 or 2 shows none of them.
        for (QWidget* w : std::initializer_list<QWidget*>{updateTitel_, AlertTitel_, labelModify_,
                                                          textView_, textField_})
            v->addWidget(w), w->hide();
        if (type == 0) {
            updateTitel_->setText(mytitel_);
            updateTitel_->show();
            textView_->setPlainText(mymessage_);
            textView_->show();
        } else if (type == 1) {
            AlertTitel_->setText(mymessage_);  // the message, not the title
            AlertTitel_->show();
        } else if (type == 2) {
            labelModify_->setText(mytitel_);
            labelModify_->show();
            textField_->show();
        }
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOk_);
    buttons->addWidget(btnCancel_);
    v->addLayout(buttons);
    // Outside types 0 to 3 the buttons get no text, though they are still shown and connected.
    if (type >= 0 && type <= 3) {
        btnOk_->setText(mybtnok_);
        btnCancel_->setText(mybtncancel_);
    }
    // OK reports index 0 and cancel index 1.
    connect(btnOk_, &QPushButton::clicked, this, [this] { buttonClicked(0); });
    connect(btnCancel_, &QPushButton::clicked, this, [this] { buttonClicked(1); });
}

QVAlertView::~QVAlertView() {
    // Tells the cover-focus functions the alert is gone, whether or not a hide came before.
    qv::plat::cover_gone(this);
}

void QVAlertView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Flags set with setEnableOK or setEnableCancel before showing are applied here; only false
    // needs applying, since both buttons start enabled.
    if (!enableOK_) setEnableBtnOK(false);
    if (!enableCancel_) setEnableBtnCancel(false);
    // The network name is copied in at every show, replacing whatever was typed into TextSSID.
    if (mytype_ == 3 && TextSSID_ != nullptr) TextSSID_->setText(mywifiname_);
    qv::plat::cover_shown(this, event);
}

void QVAlertView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    qv::plat::cover_hidden(this, event);
}

bool QVAlertView::focusNextPrevChild(bool next) {
    // An answer from the cover-focus function decides the Tab move; without one, Qt's own focus
    // chain is used.
    if (const std::optional<bool> handled = qv::plat::focus_next_in_cover(this, next))
        return *handled;
    return QWidget::focusNextPrevChild(next);
}

void QVAlertView::setEnableBtnOK(bool e) {
    btnOk_->setEnabled(e);
    btnOk_->setStyleSheet(e ? "color: black;" : "color: gray;");
}

void QVAlertView::setEnableBtnCancel(bool e) {
    btnCancel_->setEnabled(e);
    btnCancel_->setStyleSheet(e ? "color: black;" : "color: gray;");
}

void QVAlertView::buttonClicked(int tag) {
    // Any tag other than 0 reports index 1.
    const int index = tag == 0 ? 0 : 1;
    emit clickedButtonAtIndex(index);
    // The signal goes out first, then the delegate is called, and the delegate may remove the
    // alert.
    if (delegate_ != nullptr) delegate_->QVAlertView_clickedButtonAtIndex(this, index);
}

void QVAlertView::toggle_drop_down(QPointer<QVuiDropDown>& slot, QPushButton* button, double height,
                                   const QStringList& list, int tag) {
    // A second press on the same button closes its open drop-down instead of opening another.
    if (slot) {
        slot->hideDropDown(button);
        slot->deleteLater();
        // deleteLater deletes only once control is back in the event loop, so the slot is cleared
        // now; otherwise a quick second press would still find it set.
        slot = nullptr;
        return;
    }
    // The tag tells the delegate call which slot the drop-down fills: 1 for authentication and 2
    // for encryption.
    slot = QVuiDropDown::showDropDown(button, &height, list);
    slot->setTag(tag);
    slot->setDelegate(this);
}

void QVAlertView::SelectedAuthMode() {
    if (btnAuthmode_ != nullptr)
        toggle_drop_down(dropDownAuthmode_, btnAuthmode_, k_auth_height, authModes(), 1);
}

void QVAlertView::SelectedEncryptype() {
    if (btnEncryptype_ != nullptr)
        toggle_drop_down(dropDownEncryptype_, btnEncryptype_, k_encrypt_height, encryptTypes(), 2);
}

void QVAlertView::QVuiDropDownDelegateMethod(QVuiDropDown* sender) {
    // Only the drop-down that reported goes.
    QPointer<QVuiDropDown>& slot = sender->tag() == 1 ? dropDownAuthmode_ : dropDownEncryptype_;
    // A drop-down that reports after its slot was cleared or refilled is left alone.
    if (slot == sender) {
        slot->deleteLater();
        slot = nullptr;
    }
}

void QVAlertView::BtnPassSecureAction() {
    if (BtnPassSecure_ == nullptr) return;
    // passSecure_ starts true while the password is hidden: the first press checks the button,
    // shows the text and sets the flag false, and the next press unchecks it and hides the text
    // again. The press's own toggle of the checkable button is overridden here.
    BtnPassSecure_->setChecked(passSecure_);
    TextwifiPass_->setEchoMode(passSecure_ ? QLineEdit::Normal : QLineEdit::Password);
    passSecure_ = !passSecure_;
}

void QVAlertView::TopBackground() {
    // Both fields lose focus; each is null outside type 3.
    if (TextSSID_ != nullptr) TextSSID_->clearFocus();
    if (TextwifiPass_ != nullptr) TextwifiPass_->clearFocus();
}
