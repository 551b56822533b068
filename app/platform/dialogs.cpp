#include "app/platform/dialogs.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/platform/screen.h"
#include "app/platform/ui_thread.h"

namespace qv::plat {

Dialog::Dialog(QWidget* host, int tag, std::function<void(int)> on_click)
    : Overlay(host, true), on_click_(std::move(on_click)), tag_(tag) {}

void Dialog::press(int index) {
    if (index < 0 || index >= buttons_ || !isVisible()) return;
    hide();
    deleteLater();
    // The callback may open the next dialog; this one is already gone.
    auto cb = std::move(on_click_);
    if (cb) cb(index);
}

namespace {

class Panel {
public:
    Panel(Dialog* dialog, Qt::Alignment where) {
        auto* outer = new QVBoxLayout(dialog);
        frame = new QFrame(dialog);
        frame->setObjectName("dialog_panel");
        frame->setAutoFillBackground(true);
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setMinimumWidth(260);
        frame->setMaximumWidth(420);
        outer->addStretch(where == Qt::AlignBottom ? 1 : 1);
        outer->addWidget(frame, 0, Qt::AlignHCenter);
        if (where != Qt::AlignBottom) outer->addStretch(1);
        layout = new QVBoxLayout(frame);
    }
    QFrame* frame;
    QVBoxLayout* layout;
};

QLabel* add_label(Panel& panel, const QString& name, const QString& text, bool bold) {
    auto* label = new QLabel(text, panel.frame);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);  // outside text is never markup
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    label->setVisible(!text.isEmpty());
    panel.layout->addWidget(label);
    return label;
}

}  // namespace

class AlertDialog : public Dialog {
public:
    AlertDialog(QWidget* host, const AlertContent& content, std::function<void(int)> cb)
        : Dialog(host, content.tag, std::move(cb)) {
        setObjectName("alert");
        Panel panel(this, Qt::AlignCenter);
        add_label(panel, "alert_title", content.title, true);
        add_label(panel, "alert_message", content.message, false);
        auto* row = new QHBoxLayout;
        QStringList texts;
        if (!content.cancel.isEmpty()) texts << content.cancel;
        texts << content.others;
        for (int i = 0; i < texts.size(); ++i) {
            auto* b = new QPushButton(texts[i], panel.frame);
            b->setObjectName(QString("alert_button_%1").arg(i));
            connect(b, &QPushButton::clicked, this, [this, i] { press(i); });
            row->addWidget(b);
        }
        buttons_ = texts.size();
        panel.layout->addLayout(row);
    }
};

class SheetDialog : public Dialog {
public:
    SheetDialog(QWidget* host, const QString& title, const std::vector<SheetButton>& buttons,
                int tag, std::function<void(int)> cb)
        : Dialog(host, tag, std::move(cb)) {
        setObjectName("action_sheet");
        Panel panel(this, Qt::AlignBottom);
        add_label(panel, "sheet_title", title, false);
        int cancel_index = -1;
        for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
            if (buttons[i].role == SheetRole::Cancel) {
                cancel_index = i;
                continue;
            }
            panel.layout->addWidget(make_button(panel, i, buttons[i]));
        }
        // Cancel sits apart at the bottom, whatever its index.
        if (cancel_index >= 0) {
            panel.layout->addSpacing(8);
            panel.layout->addWidget(make_button(panel, cancel_index, buttons[cancel_index]));
        }
        buttons_ = static_cast<int>(buttons.size());
    }

private:
    QPushButton* make_button(Panel& panel, int index, const SheetButton& button) {
        auto* b = new QPushButton(button.text, panel.frame);
        b->setObjectName(QString("sheet_button_%1").arg(index));
        if (button.role == SheetRole::Destructive) b->setStyleSheet("color: #d01010;");
        connect(b, &QPushButton::clicked, this, [this, index] { press(index); });
        return b;
    }
};

Dialog* show_alert(QWidget* parent, const AlertContent& content,
                   std::function<void(int)> on_click) {
    assert_ui_thread("show_alert");
    auto* d = new AlertDialog(cover_host(parent), content, std::move(on_click));
    d->show();
    d->raise();
    return d;
}

std::vector<SheetButton> sheet_buttons(const QString& cancel, const QString& destructive,
                                       const QStringList& others, SheetOrder order) {
    std::vector<SheetButton> out;
    if (order == SheetOrder::CancelFirst && !cancel.isEmpty())
        out.push_back({cancel, SheetRole::Cancel});
    if (!destructive.isEmpty()) out.push_back({destructive, SheetRole::Destructive});
    for (const QString& o : others) out.push_back({o, SheetRole::Normal});
    if (order == SheetOrder::CancelLast && !cancel.isEmpty())
        out.push_back({cancel, SheetRole::Cancel});
    return out;
}

Dialog* show_action_sheet(QWidget* parent, const QString& title,
                          const std::vector<SheetButton>& buttons, int tag,
                          std::function<void(int)> on_click) {
    assert_ui_thread("show_action_sheet");
    auto* d = new SheetDialog(cover_host(parent), title, buttons, tag, std::move(on_click));
    d->show();
    d->raise();
    return d;
}

}  // namespace qv::plat
