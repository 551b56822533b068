#pragma once
// A widget laid over the whole of a host (the window's outermost screen, or a
// given view), following the host's size. Dialogs, toasts, progress and the
// busy shade are overlays, so a screenshot of the window shows them.

#include <QWidget>

namespace qv::plat {

class Overlay : public QWidget {
    Q_OBJECT
public:
    // dim: darken what lies below and swallow its input.
    Overlay(QWidget* host, bool dim);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool dim_;
};

}  // namespace qv::plat
