#pragma once
// Short sounds (the shutter, a beep, an alarm-sound preview): a WAV file
// played once on the sound output, fire-and-forget. A prepared sound is
// decoded once and may be played again and again.

#include <QString>
#include <memory>

namespace qv::plat {

class ShortSound {
public:
    // Reads a WAV file (or a bundled resource); empty when it is not one.
    static std::shared_ptr<ShortSound> prepare(const QString& path);
    // Plays it on its own output, which closes itself when done. False when
    // no sound device opens.
    bool play() const;
    int rate() const { return rate_; }
    int channels() const { return channels_; }
    qsizetype bytes() const { return pcm_.size(); }

private:
    QByteArray pcm_;
    int rate_ = 0;
    int channels_ = 0;
};

}  // namespace qv::plat
