#pragma once
// Every toast text shown while it lives. A toast stays about a second on the
// real clock, less than a loaded machine may take between two looks at the
// window, so a test asks what was shown instead of what is up right now.

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QStringList>

namespace qv::test {

class ToastLog final : public QObject {
public:
    ToastLog() { qApp->installEventFilter(this); }
    ~ToastLog() override { qApp->removeEventFilter(this); }

    const QStringList& texts() const { return texts_; }
    void clear() { texts_.clear(); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->objectName() == "toast_label")
            if (auto* label = qobject_cast<QLabel*>(watched)) texts_.append(label->text());
        return false;
    }

private:
    QStringList texts_;
};

}  // namespace qv::test
