#pragma once
// The progress overlay: a label over a dimmed view while a block runs on a
// background thread; the block may relabel it ("正在删除设备" -> "删除成功")
// and the overlay goes when the block has returned and done() has run.

#include <QPointer>
#include <QString>
#include <functional>

#include "app/platform/overlay.h"

class QLabel;

namespace qv::plat {

class ProgressHud : public Overlay {
    Q_OBJECT
public:
    // Shows a HUD on the view (null: the main window); UI thread.
    static ProgressHud* showOn(QWidget* on, const QString& label);
    // Shows a HUD, runs work on a new thread, then on the UI thread runs done
    // and removes the HUD. work gets a relabel function callable from its
    // thread.
    static ProgressHud* run(QWidget* on, const QString& label,
                            std::function<void(const std::function<void(QString)>& relabel)> work,
                            std::function<void()> done = {});
    // Removes every HUD on the view.
    static void hide_all(QWidget* on);

    // Any thread.
    void setLabel(const QString& text);
    QString label() const;
    void finish();

private:
    explicit ProgressHud(QWidget* host);
    QLabel* label_;
};

}  // namespace qv::plat
