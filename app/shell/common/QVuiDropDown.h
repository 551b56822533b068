#pragma once
// A list that drops down below a button; choosing a row puts its text on the
// button and tells the delegate.

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QListWidget;
class QVuiDropDown;

class QVuiDropDownDelegate {
public:
    virtual ~QVuiDropDownDelegate() = default;
    virtual void QVuiDropDownDelegateMethod(QVuiDropDown* sender) = 0;
};

class QVuiDropDown : public QWidget {
    Q_OBJECT
public:
    static constexpr int k_row_height = 30;

    // Opens below button, height points high, with the texts.
    static QVuiDropDown* showDropDown(QAbstractButton* button, double* height,
                                      const QStringList& list);
    void hideDropDown(QAbstractButton* button);
    void setDelegate(QVuiDropDownDelegate* delegate) { delegate_ = delegate; }
    QStringList list() const { return list_; }
    QListWidget* table() const { return table_; }
    // Chooses row as a tap would.
    void choose(int row);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

private:
    QVuiDropDown(QAbstractButton* button, int height, const QStringList& list);

    QPointer<QAbstractButton> btnSender_;
    QStringList list_;
    QListWidget* table_;
    QVuiDropDownDelegate* delegate_ = nullptr;
    int tag_ = 0;
};
