#pragma once
// The account name field with the list of stored accounts under it: the
// drop button opens and closes the list, a row fills the login fields with
// its account, a row's delete button forgets the account.
#include <QVariantList>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QLineEdit;
class QListWidget;
class QToolButton;

namespace qv::app {

class QVAccountStore;
struct QVRememberedAccount;

class QVDropDown : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 35;
    static constexpr int kVisibleRows = 3;
    static constexpr int kDropButtonTag = 11000;

    // The login screen's password field and remember button, filled when an
    // account is picked.
    QVDropDown(QVAccountStore& store, QLineEdit* textPass, QAbstractButton* checkboxButton,
               QWidget* parent = nullptr);

    QLineEdit* textName() const { return textName_; }
    QListWidget* mtableView() const { return mtableView_; }
    QToolButton* dropButton() const { return dropButton_; }
    const QVariantList& tableArray() const { return tableArray_; }
    bool showList() const { return showList_; }

    void RefreshUserListInfo(const QVariantList& list);
    void ShowDropdown();
    void HideDropdown();
    void dropDown();
    void pickRow(int row);
    void DeleteUser(int row);

signals:
    // The list opened (true) or closed: the login screen shows or hides the
    // background behind it.
    void listShown(bool shown);
    void rememberChanged(bool remember);
    void nameEditing(bool editing);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reloadRows();

    QVAccountStore& store_;
    QLineEdit* textPass_;
    QAbstractButton* checkboxButton_;
    QLineEdit* textName_;
    QToolButton* dropButton_;
    QListWidget* mtableView_;
    QVariantList tableArray_;
    bool showList_ = false;
};

// Fills password with account's remembered password when the vault answers,
// as long as name still shows that account and nothing was typed into
// password meanwhile, then runs filled; password is emptied now.
void fillRememberedPassword(QVAccountStore& store, const QVRememberedAccount& account,
                            QLineEdit* name, QLineEdit* password,
                            std::function<void()> filled = {});

}  // namespace qv::app
