#pragma once
// The camera's picture in the scanning screen: the latest frame of a video
// sink, filling the widget (scaled to cover, the overflow cut off). It lives
// on the UI thread and follows one sink; deleting it, or the sink going,
// ends that.

#include <QVideoFrame>
#include <QWidget>

class QVideoSink;

namespace qv::qr {

class VideoPreview : public QWidget {
    Q_OBJECT
public:
    explicit VideoPreview(QVideoSink* sink, QWidget* parent = nullptr);

    // Frames received and frames drawn so far.
    int frames() const { return frames_; }
    int drawn() const { return drawn_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVideoFrame frame_;
    int frames_ = 0;
    int drawn_ = 0;
};

}  // namespace qv::qr
