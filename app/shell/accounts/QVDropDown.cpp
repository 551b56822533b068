/*
 * Builds the account name field with a drop button and a hidden list of stored accounts under it,
 * and fills the login screen's password field and remember button when a row is picked.
 * RefreshUserListInfo copies the store's list into tableArray_ and rebuilds the rows from it.
 * Picking and deleting go through the shared QVAccountStore, which owns the files and the vault.
 * ShowDropdown and HideDropdown keep showList_, the button's check state and its arrow in step,
 * and report each change through listShown. A password is never read here directly:
 * fillRememberedPassword asks the store and fills the field only if the answer still fits what the
 * fields show.
 */
#include "app/shell/accounts/QVDropDown.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/shell/accounts/QVAccountStore.h"

namespace qv::app {

QVDropDown::QVDropDown(QVAccountStore& store, QLineEdit* textPass, QAbstractButton* checkboxButton,
                       QWidget* parent)
    : QWidget(parent), store_(store), textPass_(textPass), checkboxButton_(checkboxButton) {
    setObjectName("QVDropDown");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* row = new QHBoxLayout;
    textName_ = new QLineEdit(this);
    textName_->setObjectName("login_user");
    textName_->setPlaceholderText("用户名");
    // The filter lets focus on the name field close the list and report editing through
    // nameEditing.
    textName_->installEventFilter(this);
    dropButton_ = new QToolButton(this);
    dropButton_->setObjectName("dropButton");
    dropButton_->setProperty("tag", kDropButtonTag);
    dropButton_->setArrowType(Qt::DownArrow);
    dropButton_->setCheckable(true);
    // A click toggles the checkable button by itself, but dropDown then sets its check state from
    // showList_, so the button and the list cannot drift apart.
    connect(dropButton_, &QToolButton::clicked, this, [this] { dropDown(); });
    // Return only drops focus; the FocusOut branch of the filter then reports that editing ended.
    connect(textName_, &QLineEdit::returnPressed, textName_, &QLineEdit::clearFocus);
    row->addWidget(textName_, 1);
    row->addWidget(dropButton_);
    column->addLayout(row);

    mtableView_ = new QListWidget(this);
    mtableView_->setObjectName("mtableView");
    // Three rows of 35 pixels plus 2 gives 107 pixels, so a fourth row would scroll.
    mtableView_->setFixedHeight(kRowHeight * kVisibleRows + 2);
    mtableView_->setFrameShape(QFrame::NoFrame);
    mtableView_->hide();
    connect(mtableView_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { pickRow(mtableView_->row(item)); });
    column->addWidget(mtableView_);
}

bool QVDropDown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == textName_) {
        if (event->type() == QEvent::FocusIn) {
            // Typing a name and an open list do not go together: focus on the field closes the
            // list first.
            HideDropdown();
            emit nameEditing(true);
        } else if (event->type() == QEvent::FocusOut) {
            emit nameEditing(false);
        }
    }
    // Events are only watched here, never consumed.
    return QWidget::eventFilter(watched, event);
}

void QVDropDown::RefreshUserListInfo(const QVariantList& list) {
    tableArray_ = list;
    reloadRows();
}

void QVDropDown::reloadRows() {
    mtableView_->clear();
    for (int i = 0; i < tableArray_.size(); ++i) {
        auto* item = new QListWidgetItem(mtableView_);
        item->setSizeHint(QSize(0, kRowHeight));
        auto* cell = new QWidget;
        auto* layout = new QHBoxLayout(cell);
        layout->setContentsMargins(20, 0, 8, 0);
        // Each row shows only the entry's name; the entry itself stays in tableArray_ under the
        // same index.
        auto* name = new QLabel(QVAccountStore::entryName(tableArray_[i].toList()), cell);
        name->setObjectName(QString("accountName_%1").arg(i));
        auto* del = new QPushButton("✕", cell);
        del->setObjectName(QString("deleteUser_%1").arg(i));
        del->setFixedSize(20, 20);
        del->setFlat(true);
        // The row the cell shows now, read when pressed.
        del->setProperty("tag", 1000 + i);
        connect(del, &QPushButton::clicked, this,
                [this, del] { DeleteUser(del->property("tag").toInt() - 1000); });
        layout->addWidget(name, 1);
        layout->addWidget(del);
        mtableView_->setItemWidget(item, cell);
    }
}

void QVDropDown::ShowDropdown() {
    dropButton_->setChecked(true);
    dropButton_->setArrowType(Qt::UpArrow);
    // raise lifts the whole drop-down above its siblings, so the opened list is drawn over what
    // lies beneath it.
    raise();
    mtableView_->show();
    showList_ = true;
    emit listShown(true);
}

void QVDropDown::HideDropdown() {
    dropButton_->setChecked(false);
    dropButton_->setArrowType(Qt::DownArrow);
    showList_ = false;
    mtableView_->hide();
    emit listShown(false);
}

void QVDropDown::dropDown() {
    if (showList_)
        HideDropdown();
    else
        ShowDropdown();
}

void QVDropDown::pickRow(int row) {
    // A row outside tableArray_ is ignored.
    if (row < 0 || row >= tableArray_.size()) return;
    const QVRememberedAccount account = store_.pickAccount(tableArray_[row].toList());
    textName_->setText(account.name);
    // The password arrives later or never, while the name and the remember state are set at once.
    fillRememberedPassword(store_, account, textName_, textPass_);
    checkboxButton_->setChecked(account.remember);
    emit rememberChanged(account.remember);
    HideDropdown();
}

void QVDropDown::DeleteUser(int row) {
    // With no rows there is nothing to delete; otherwise the store removes the row from
    // tableArray_ itself, so reloadRows redraws the shortened list.
    if (tableArray_.isEmpty()) return;
    store_.DeleteUser(tableArray_, row);
    reloadRows();
    HideDropdown();
}

void fillRememberedPassword(QVAccountStore& store, const QVRememberedAccount& account,
                            QLineEdit* name, QLineEdit* password, std::function<void()> filled) {
    // Emptied first, so a field that is no longer empty when the answer comes means the user typed
    // in the meantime.
    password->clear();
    store.lookupPassword(
        account, [name = QPointer<QLineEdit>(name), password = QPointer<QLineEdit>(password),
                  account = account.name, filled = std::move(filled)](const QString& found) {
            // A QPointer reads null once its field was destroyed before the vault answered.
            if (!name || !password) return;
            // Another account in the name field, or typed text, means the answer no longer applies
            // and is dropped.
            if (name->text() != account || !password->text().isEmpty()) return;
            password->setText(found);
            if (filled) filled();
        });
}

}  // namespace qv::app
