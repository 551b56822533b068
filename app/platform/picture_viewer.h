#pragma once
// A picture full screen over the window: it opens with the picture a view
// already shows and swaps in the full picture from its address when that
// arrives. A tap or Esc closes it.

#include <QImage>
#include <QString>

#include "app/platform/overlay.h"

class QLabel;

namespace qv::plat {

class PictureViewer : public Overlay {
    Q_OBJECT
public:
    // Opens over host (usually cover_host(screen)); closes itself.
    static PictureViewer* open(QWidget* host, const QImage& current, const QString& address);

    // Hides at once and goes (the tap and Esc do this).
    void dismiss();

    QImage image() const { return image_; }
    // True once the full picture from the address is shown.
    bool fullPictureShown() const { return full_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PictureViewer(QWidget* host, const QImage& current);
    void showImage(const QImage& image);

    QLabel* view_;
    QImage image_;
    bool full_ = false;
};

}  // namespace qv::plat
