#pragma once
// The drawing view of the live and recorded video where OpenGL cannot be
// used: the newest picture as an RGB image, converted by whoever hands it
// over on their own thread, and drawn on the UI thread at its own shape,
// centred on black, as the OpenGL view draws it.
//
// Threads: setImage / clearImage from any thread (a player's display
// thread) swap the image under image_lock_ and post a repaint; the paint
// takes a shared copy under the lock and draws outside it.

#include <QImage>
#include <QWidget>
#include <mutex>

namespace qv::plat {

class RgbPictureView : public QWidget {
    Q_OBJECT
public:
    explicit RgbPictureView(QWidget* parent = nullptr);

    // Any thread. A null image is not taken: the view keeps what it had.
    void setImage(QImage image);
    // Back to black (any thread).
    void clearImage();
    bool hasPicture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void request_repaint();

    mutable std::mutex image_lock_;
    QImage image_;
};

}  // namespace qv::plat
