#pragma once
// Alerts and action sheets as the phone shows them, laid over the window.
// Both report the pressed button by index and close themselves.
//
// Alert: with a cancel button it is index 0 and the others follow from 1;
// without one the others count from 0.
// Action sheet: the caller gives the buttons in index order (sheet_buttons()
// builds the usual orders); cancel is drawn last whatever its index.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "app/platform/overlay.h"

namespace qv::plat {

struct AlertContent {
    QString title;
    QString message;
    QString cancel;  // empty: no cancel button
    QStringList others;
    int tag = 0;
};

class Dialog : public Overlay {
    Q_OBJECT
public:
    int tag() const { return tag_; }
    // Presses the button of that index, as a click would.
    void press(int index);
    int buttonCount() const { return buttons_; }

protected:
    Dialog(QWidget* host, int tag, std::function<void(int)> on_click);
    std::function<void(int)> on_click_;
    int tag_;
    int buttons_ = 0;
};

// Shows an alert over the window holding parent; objectName "alert", labels
// "alert_title", "alert_message", buttons "alert_button_<index>".
Dialog* show_alert(QWidget* parent, const AlertContent& content,
                   std::function<void(int index)> on_click);

enum class SheetRole { Normal, Cancel, Destructive };
struct SheetButton {
    QString text;
    SheetRole role = SheetRole::Normal;
};
enum class SheetOrder {
    // Destructive first (index 0), then the others, cancel last.
    CancelLast,
    // Cancel at 0, then destructive, then the others.
    CancelFirst,
};
std::vector<SheetButton> sheet_buttons(const QString& cancel, const QString& destructive,
                                       const QStringList& others, SheetOrder order);

// objectName "action_sheet", title "sheet_title", buttons "sheet_button_<index>".
Dialog* show_action_sheet(QWidget* parent, const QString& title,
                          const std::vector<SheetButton>& buttons, int tag,
                          std::function<void(int index)> on_click);

}  // namespace qv::plat
