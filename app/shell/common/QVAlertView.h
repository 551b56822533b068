#pragma once
// The application's own alert, laid over a window or view by its caller:
// type 0 a titled message, 1 a bare message, 2 a titled input field, 3 the
// device Wi-Fi form (network, password with a show toggle, authentication
// and encryption drop-downs). OK reports index 0, cancel index 1. The alert
// never removes itself; its delegate does. While it shows it holds the
// keyboard as the platform's alerts do (app/platform/cover_focus.h): what it
// is laid over (its parent and what lies under it) gets no key, and the
// focus comes back when it is hidden.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "app/shell/common/QVuiDropDown.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QVAlertView;

class QVAlertViewDelegate {
public:
    virtual ~QVAlertViewDelegate() = default;
    virtual void QVAlertView_clickedButtonAtIndex(QVAlertView* alert, int index) = 0;
};

class QVAlertView : public QWidget, public QVuiDropDownDelegate {
    Q_OBJECT
public:
    // The drop-downs' texts and heights.
    static const QStringList& authModes();     // "OPEN", "WAP-PSK", "WAP2-PSK"
    static const QStringList& encryptTypes();  // "TKIP", "AES"
    static constexpr double k_auth_height = 78;
    static constexpr double k_encrypt_height = 52;

    // A null text is stored as "". other is accepted and unused.
    QVAlertView(int64_t type, const QString& titel, const QString& message, const QString& btnOk,
                const QString& btnCancel, const QString& btnOther, bool isPortrait,
                QWidget* parent = nullptr);
    ~QVAlertView() override;

    QString GetQVAlertViewTitel() const { return mytitel_; }
    QString message() const { return mymessage_; }
    int64_t type() const { return mytype_; }
    void setEnableOK(bool e) { enableOK_ = e; }
    void setEnableCancel(bool e) { enableCancel_ = e; }
    void setEnableBtnOK(bool e);
    void setEnableBtnCancel(bool e);
    void SetTextwifiNameString(const QString& name) { mywifiname_ = name; }
    QString mywifiname() const { return mywifiname_; }
    bool passSecure() const { return passSecure_; }
    int64_t tag() const { return tag_; }
    void setTag(int64_t tag) { tag_ = tag; }
    void setQVAlertDelegate(QVAlertViewDelegate* d) { delegate_ = d; }
    // The interface file the alert was made from.
    QString layoutName() const { return layout_; }

    void SelectedAuthMode();
    void SelectedEncryptype();
    void BtnPassSecureAction();
    void TopBackground();
    QVuiDropDown* dropDownAuthmode() const { return dropDownAuthmode_; }
    QVuiDropDown* dropDownEncryptype() const { return dropDownEncryptype_; }

    QPushButton* btnOk() const { return btnOk_; }
    QPushButton* btnCancel() const { return btnCancel_; }
    QLineEdit* textField() const { return textField_; }
    QLineEdit* TextSSID() const { return TextSSID_; }
    QLineEdit* TextwifiPass() const { return TextwifiPass_; }

    void QVuiDropDownDelegateMethod(QVuiDropDown* sender) override;

signals:
    void clickedButtonAtIndex(int index);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void buttonClicked(int tag);
    void toggle_drop_down(QPointer<QVuiDropDown>& slot, QPushButton* button, double height,
                          const QStringList& list, int tag);

    int64_t mytype_;
    QString mytitel_, mymessage_, mybtnok_, mybtncancel_;
    bool enableOK_ = true;
    bool enableCancel_ = true;
    bool passSecure_ = true;
    QString mywifiname_;
    int64_t tag_ = 0;
    QVAlertViewDelegate* delegate_ = nullptr;
    QString layout_;
    QPointer<QVuiDropDown> dropDownAuthmode_;
    QPointer<QVuiDropDown> dropDownEncryptype_;

    QLabel *AlertTitel_ = nullptr, *updateTitel_ = nullptr, *labelModify_ = nullptr,
           *LabwifiName_ = nullptr;
    QTextEdit* textView_ = nullptr;
    QPushButton *btnOk_ = nullptr, *btnCancel_ = nullptr, *BtnPassSecure_ = nullptr,
                *btnAuthmode_ = nullptr, *btnEncryptype_ = nullptr;
    QLineEdit *textField_ = nullptr, *TextSSID_ = nullptr, *TextwifiPass_ = nullptr;
};
