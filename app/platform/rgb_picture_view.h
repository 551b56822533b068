#pragma once
// The drawing view of the live and recorded video where OpenGL cannot be
// used: the newest picture converted to opaque 32-bit RGB by the thread
// that hands it over, straight into a buffer the view keeps across frames,
// and drawn on the UI thread at its own shape, centred on black, as the
// OpenGL view draws it. Scaling is the UI thread's only cost per picture.
//
// Threads and locks:
//   any thread (a player's display thread)   setPicture / clearPicture:
//       the buffers' write and state locks (PictureBuffers), then a ring of
//       the repaint wake-up, no lock held
//   UI thread                                 paintEvent: the buffers' state
//       lock only, briefly, to take the newest picture and to let it go; it
//       paints outside it while the writer fills another buffer
// Nothing takes them the other way round.

#include <QWidget>
#include <cstdint>

#include "app/platform/picture_buffers.h"
#include "app/platform/ui_wakeup.h"

namespace qv::plat {

class RgbPictureView : public QWidget {
    Q_OBJECT
public:
    explicit RgbPictureView(QWidget* parent = nullptr);

    // Any thread: converts a YUV 4:2:0 picture (planes valid only during the
    // call) and asks for a repaint. A picture with a missing plane, a
    // stride shorter than its row or less than 2 x 2 pixels is not taken:
    // the view keeps what it had. The converter writes whole 2 x 2 blocks,
    // so an odd last column or row is left out.
    void setPicture(const uint8_t* y, const uint8_t* u, const uint8_t* v, int y_stride,
                    int u_stride, int v_stride, int width, int height);
    // Back to black (any thread).
    void clearPicture();
    bool hasPicture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PictureBuffers buffers_;
    UiWakeup repaint_;
};

}  // namespace qv::plat
