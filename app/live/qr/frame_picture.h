#pragma once
// Pictures made from a video frame in the frame's own memory, on whichever
// thread holds the frame. Qt's own frame conversion is not used: on a
// display with OpenGL it sets up a GPU context of its own, which must not
// happen on the reader's thread and, on the UI thread, disturbs the running
// media pipeline.

#include <QImage>
#include <QSize>

class QVideoFrame;

namespace qv::qr {

// The brightness of every pixel (Grayscale8, the frame's size): what the
// code reader looks at. Null for a frame of a kind without one.
QImage luminance_picture(const QVideoFrame& frame);

// The frame in colour at exactly `size`, filling it the way the preview
// does: scaled to cover, the overflow cut off evenly on both sides. Null for
// an empty size or a frame that cannot be read.
QImage fill_picture(const QVideoFrame& frame, QSize size);

}  // namespace qv::qr
