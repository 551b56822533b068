#pragma once
// A widget laid over the whole of a host (the window's outermost screen, or a
// given view), following the host's size. Dialogs, toasts, progress and the
// busy shade are overlays, so a screenshot of the window shows them.

#include <QWidget>

namespace qv::plat {

class Overlay : public QWidget {
    Q_OBJECT
public:
    // dim: darken what lies below and take its input, the keys as well as
    // the pointer, while shown.
    Overlay(QWidget* host, bool dim);
    ~Overlay() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    bool dim_;
};

}  // namespace qv::plat
