#include "app/platform/dialogs.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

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

// The panel's width: at least enough for two buttons side by side, at most
// a comfortable line length, never wider than the window leaves.
constexpr int kPanelMinWidth = 260;
constexpr int kPanelMaxWidth = 420;
// What the panel keeps clear of the window's edges.
constexpr int kPanelMargin = 12;

QLabel* make_label(QWidget* parent, const QString& name, const QString& text, bool bold) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);  // outside text is never markup
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    return label;
}

// A message in a part of the panel that is as tall as its wrapped text, up
// to the height the window leaves it; beyond that it scrolls.
class MessageArea : public QScrollArea {
public:
    MessageArea(QWidget* parent, QLabel* label) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setWidget(label);
        // The panel's own background shows through.
        viewport()->setAutoFillBackground(false);
        label->setAutoFillBackground(false);
        // No Tab stop: it draws no focus, so Tab would seem lost on it; a
        // long message scrolls with the wheel.
        setFocusPolicy(Qt::NoFocus);
    }
    void setCap(int height) {
        cap_ = height;
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        return std::min(widget()->heightForWidth(width), cap_);
    }
    QSize sizeHint() const override {
        const QSize hint = widget()->sizeHint();
        return {hint.width(), std::min(hint.height(), cap_)};
    }
    QSize minimumSizeHint() const override { return {0, 0}; }

private:
    int cap_ = QWIDGETSIZE_MAX;
};

// An alert's or a sheet's panel, placed by hand over the window: its height
// follows its wrapped texts at the width it gets, which a layout around it
// would work out at the window's width instead and so cut a text that wraps
// to more lines short at the top and bottom.
class PanelDialog : public Dialog {
public:
    PanelDialog(QWidget* host, int tag, std::function<void(int)> cb, Qt::Alignment where)
        : Dialog(host, tag, std::move(cb)), where_(where) {
        frame_ = new QFrame(this);
        frame_->setObjectName("dialog_panel");
        frame_->setAutoFillBackground(true);
        frame_->setFrameShape(QFrame::StyledPanel);
        layout_ = new QVBoxLayout(frame_);
    }

protected:
    QLabel* add_label(const QString& name, const QString& text, bool bold) {
        QLabel* label = make_label(frame_, name, text, bold);
        label->setVisible(!text.isEmpty());
        layout_->addWidget(label);
        return label;
    }
    void add_message(const QString& name, const QString& text) {
        message_ = new MessageArea(frame_, make_label(nullptr, name, text, false));
        message_->setVisible(!text.isEmpty());
        layout_->addWidget(message_);
    }

    void showEvent(QShowEvent* event) override {
        Dialog::showEvent(event);
        place();
    }
    void resizeEvent(QResizeEvent* event) override {
        Dialog::resizeEvent(event);
        place();
    }

    QFrame* frame_;
    QVBoxLayout* layout_;

private:
    int heightAt(int width) const {
        layout_->invalidate();
        const int h = frame_->heightForWidth(width);
        return h >= 0 ? h : frame_->sizeHint().height();
    }

    void place() {
        const QRect area =
            rect().adjusted(kPanelMargin, kPanelMargin, -kPanelMargin, -kPanelMargin);
        if (area.isEmpty()) return;
        const int width = std::min(
            std::clamp(frame_->sizeHint().width(), kPanelMinWidth, kPanelMaxWidth), area.width());
        if (message_ != nullptr) {
            // What the panel needs besides the message, and what that
            // leaves the message.
            message_->setCap(0);
            const int around = heightAt(width);
            message_->setCap(std::max(area.height() - around, fontMetrics().lineSpacing() * 2));
        }
        const int height = std::min(heightAt(width), area.height());
        const int x = area.x() + (area.width() - width) / 2;
        const int y = where_ == Qt::AlignBottom ? area.bottom() + 1 - height
                                                : area.y() + (area.height() - height) / 2;
        frame_->setGeometry(x, y, width, height);
    }

    Qt::Alignment where_;
    MessageArea* message_ = nullptr;
};

}  // namespace

class AlertDialog : public PanelDialog {
public:
    AlertDialog(QWidget* host, const AlertContent& content, std::function<void(int)> cb)
        : PanelDialog(host, content.tag, std::move(cb), Qt::AlignCenter) {
        setObjectName("alert");
        add_label("alert_title", content.title, true);
        add_message("alert_message", content.message);
        auto* row = new QHBoxLayout;
        QStringList texts;
        if (!content.cancel.isEmpty()) texts << content.cancel;
        texts << content.others;
        for (int i = 0; i < texts.size(); ++i) {
            auto* b = new QPushButton(texts[i], frame_);
            b->setObjectName(QString("alert_button_%1").arg(i));
            connect(b, &QPushButton::clicked, this, [this, i] { press(i); });
            row->addWidget(b);
        }
        buttons_ = texts.size();
        layout_->addLayout(row);
    }
};

class SheetDialog : public PanelDialog {
public:
    SheetDialog(QWidget* host, const QString& title, const std::vector<SheetButton>& buttons,
                int tag, std::function<void(int)> cb)
        : PanelDialog(host, tag, std::move(cb), Qt::AlignBottom) {
        setObjectName("action_sheet");
        add_label("sheet_title", title, false);
        int cancel_index = -1;
        for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
            if (buttons[i].role == SheetRole::Cancel) {
                cancel_index = i;
                continue;
            }
            layout_->addWidget(make_button(i, buttons[i]));
        }
        // Cancel sits apart at the bottom, whatever its index.
        if (cancel_index >= 0) {
            layout_->addSpacing(8);
            layout_->addWidget(make_button(cancel_index, buttons[cancel_index]));
        }
        buttons_ = static_cast<int>(buttons.size());
    }

private:
    QPushButton* make_button(int index, const SheetButton& button) {
        auto* b = new QPushButton(button.text, frame_);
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
