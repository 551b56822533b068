/*
 * A list widget placed directly below a button inside the button's parent. It is sized to the
 * button's width and shown and raised as soon as it is built. Picking a row, by click or through
 * choose, hides the list, puts that row's text on the button and notifies the delegate.
 */
#include "app/shell/common/QVuiDropDown.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QVBoxLayout>

QVuiDropDown::QVuiDropDown(QAbstractButton* button, int height, const QStringList& list)
    : QWidget(button->parentWidget()), btnSender_(button), list_(list) {
    setObjectName("QVuiDropDown");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    table_ = new QListWidget(this);
    table_->setObjectName("dropdown_table");
    table_->setStyleSheet(
        "QListWidget { background: rgb(61,61,61); color: white; border-radius: 3px; }"
        "QListWidget::item:selected { background: gray; }");
    for (const QString& text : list_) {
        auto* item = new QListWidgetItem(text, table_);
        item->setTextAlignment(Qt::AlignCenter);
        item->setSizeHint(QSize(0, k_row_height));
    }
    layout->addWidget(table_);
    const QRect b = button->geometry();
    // The geometry is in the parent's coordinates, the same ones as the button's, so the list's
    // top edge meets the button's bottom edge.
    setGeometry(b.x(), b.y() + b.height(), b.width(), height);
    connect(table_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { choose(table_->row(item)); });
    show();
    raise();
}

QVuiDropDown* QVuiDropDown::showDropDown(QAbstractButton* button, double* height,
                                         const QStringList& list) {
    if (button == nullptr) return nullptr;
    // Without a given height, each row gets 30 points, so four texts make the list 120 high. A
    // given height is truncated to an int.
    const int h = height != nullptr ? static_cast<int>(*height) : k_row_height * list.size();
    return new QVuiDropDown(button, h, list);
}

// Only hides the list; the widget stays alive under its parent.
void QVuiDropDown::hideDropDown(QAbstractButton*) {
    hide();
}

void QVuiDropDown::choose(int row) {
    // Rows outside the list are ignored without hiding the list or telling the delegate.
    if (row < 0 || row >= list_.size()) return;
    hideDropDown(btnSender_);
    // The button pointer clears itself if the button has been destroyed, so the text is set only
    // while it still exists.
    if (btnSender_) btnSender_->setText(list_[row]);
    if (delegate_ != nullptr) delegate_->QVuiDropDownDelegateMethod(this);
}
