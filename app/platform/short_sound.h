#pragma once
// Short sounds (the shutter, a beep, an alarm-sound preview): a WAV or MP3
// file played once on the sound output, fire-and-forget. A prepared sound is
// decoded once and may be played again and again.

#include <QString>
#include <atomic>
#include <memory>

namespace qv::plat {

class ShortSound {
public:
    // Reads a 16-bit PCM WAV or an MP3 file (or a bundled resource); empty
    // when it is neither, when it is larger than a short sound can be, or
    // when the path names a URL ("http:...") rather than a local file.
    static std::shared_ptr<ShortSound> prepare(const QString& path);
    // Plays it on its own output, which closes itself when done. False when
    // no sound device opens.
    bool play() const;
    // Ends the plays of this sound still running (a replay starts afresh).
    void stop() const;
    int rate() const { return rate_; }
    int channels() const { return channels_; }
    qsizetype bytes() const { return pcm_.size(); }
    const QByteArray& pcm() const { return pcm_; }

private:
    QByteArray pcm_;
    int rate_ = 0;
    int channels_ = 0;
    // Bumped by stop(); a play ends when it no longer matches its own.
    std::shared_ptr<std::atomic<int>> generation_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace qv::plat
