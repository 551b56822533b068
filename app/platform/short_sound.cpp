#include "app/platform/short_sound.h"

#include <QFile>
#include <QtEndian>
#include <atomic>
#include <cstring>

#include "app/platform/audio_io.h"
#include "app/platform/background.h"

namespace qv::plat {

std::shared_ptr<ShortSound> ShortSound::prepare(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return nullptr;
    const QByteArray wav = f.readAll();
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE") return nullptr;
    auto sound = std::shared_ptr<ShortSound>(new ShortSound);
    int bits = 0;
    // Walk the chunks, each bounded by the file's own size.
    for (qsizetype at = 12; at + 8 <= wav.size();) {
        const QByteArray id = wav.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(wav.constData() + at + 4);
        const qsizetype body = at + 8;
        if (size > static_cast<quint32>(wav.size() - body)) return nullptr;
        if (id == "fmt " && size >= 16) {
            const char* p = wav.constData() + body;
            if (qFromLittleEndian<quint16>(p) != 1) return nullptr;  // PCM only
            sound->channels_ = qFromLittleEndian<quint16>(p + 2);
            sound->rate_ = static_cast<int>(qFromLittleEndian<quint32>(p + 4));
            bits = qFromLittleEndian<quint16>(p + 14);
        } else if (id == "data") {
            sound->pcm_ = wav.mid(body, size);
        }
        at = body + size + (size & 1);
    }
    if (bits != 16 || sound->rate_ <= 0 || sound->channels_ < 1 || sound->channels_ > 2 ||
        sound->pcm_.isEmpty())
        return nullptr;
    return sound;
}

bool ShortSound::play() const {
    // The output lives until the sound has played, on a thread of its own.
    auto out = std::make_shared<AudioOutput>();
    auto offset = std::make_shared<std::atomic<qsizetype>>(0);
    const QByteArray pcm = pcm_;
    const bool opened = out->open(rate_, channels_, [pcm, offset](uint8_t* buf, int len) {
        const qsizetype at = offset->load();
        const qsizetype n = std::min<qsizetype>(len, pcm.size() - at);
        if (n <= 0) return 0;
        std::memcpy(buf, pcm.constData() + at, static_cast<size_t>(n));
        offset->store(at + n);
        return static_cast<int>(n);
    });
    if (!opened) return false;
    out->start();
    const qsizetype total = pcm.size();
    run_in_background([out, offset, total] {
        StopFlag never;
        while (offset->load() < total) never.sleep_for(std::chrono::milliseconds(20));
        never.sleep_for(std::chrono::milliseconds(100));  // the last buffer plays out
        out->close();
    });
    return true;
}

}  // namespace qv::plat
