/*
 * Plays a video file on an endless loop into the given sink through a QMediaPlayer, in place of a
 * camera; start makes a fresh player each run, stop destroys it, and any player error reaches the
 * feed's failure handler.
 */
#include "clip_feed.h"

#include <QMediaPlayer>
#include <QUrl>
#include <QVideoSink>

namespace qv::qr {
namespace {

class ClipFeed : public VideoFeed {
public:
    explicit ClipFeed(QString path) : path_(std::move(path)) {}
    ~ClipFeed() override { stop(); }

    bool start(QVideoSink* sink) override {
        // A restart first drops the previous player, so at most one player fills the sink.
        stop();
        player_ = std::make_unique<QMediaPlayer>();
        // The player is the connection's context, so resetting it in stop() also ends the error
        // connection.
        QObject::connect(player_.get(), &QMediaPlayer::errorOccurred, player_.get(),
                         [this](QMediaPlayer::Error error, const QString&) {
                             if (error != QMediaPlayer::NoError) failed();
                         });
        player_->setVideoSink(sink);
        player_->setLoops(QMediaPlayer::Infinite);
        player_->setSource(QUrl::fromLocalFile(path_));
        player_->play();
        return true;
    }

    void stop() override {
        if (!player_) return;
        player_->stop();
        player_.reset();
    }

private:
    QString path_;
    std::unique_ptr<QMediaPlayer> player_;
};

}  // namespace

std::unique_ptr<VideoFeed> clip_feed(const QString& path) {
    return std::make_unique<ClipFeed>(path);
}

}  // namespace qv::qr
