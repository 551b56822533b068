/*
 * Turns a sound file into 16-bit PCM and plays it without waiting. prepare refuses URLs and
 * oversized files, then parses a RIFF WAVE by hand or passes any other bytes to decode_sound. play
 * gives an AudioOutput a callback that copies PCM forward from a shared offset, while a background
 * task waits for the offset to reach the end and then closes the output. Every play snapshots the
 * shared generation counter; stop bumps it, so each running play's callback and wait loop see the
 * mismatch and end.
 */
#include "app/platform/short_sound.h"

#include <QFile>
#include <QRegularExpression>
#include <QtEndian>
#include <cstring>

#include "app/platform/audio_io.h"
#include "app/platform/background.h"
#include "app/platform/sound_file.h"

namespace qv::plat {
namespace {

// "http:", "ftp:", "file:"... A sound is a local file or a bundled resource
// (":/bundle/..."), never something fetched.
bool names_url(const QString& path) {
    // The scheme must start with a letter, so a bundled resource such as ":/bundle/x" does not
    // match.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return scheme.match(path).hasMatch();
}

}  // namespace

std::shared_ptr<ShortSound> ShortSound::prepare(const QString& path) {
    if (names_url(path)) return nullptr;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return nullptr;
    // The size is checked before anything is read: a huge file is no short
    // sound.
    if (f.size() > k_max_sound_file_bytes) return nullptr;
    // Reads at most one byte past the cap, so a file that holds more than size() reported still
    // fails the next check.
    const QByteArray bytes = f.read(k_max_sound_file_bytes + 1);
    if (bytes.size() > k_max_sound_file_bytes) return nullptr;
    auto sound = std::shared_ptr<ShortSound>(new ShortSound);
    if (!bytes.startsWith("RIFF")) {
        auto decoded = decode_sound(bytes);
        if (!decoded) return nullptr;
        sound->pcm_ = std::move(decoded->pcm);
        sound->rate_ = decoded->rate;
        sound->channels_ = decoded->channels;
        return sound;
    }
    if (bytes.size() < 12 || bytes.mid(8, 4) != "WAVE") return nullptr;
    int bits = 0;
    // Walk the chunks, each bounded by the file's own size.
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        const qsizetype body = at + 8;
        // The chunk must fit in what remains. In a 100-byte file, the first chunk's body starts at
        // 20, so its size may be at most 80.
        if (size > static_cast<quint32>(bytes.size() - body)) return nullptr;
        if (id == "fmt " && size >= 16) {
            const char* p = bytes.constData() + body;
            if (qFromLittleEndian<quint16>(p) != 1) return nullptr;  // PCM only
            sound->channels_ = qFromLittleEndian<quint16>(p + 2);
            sound->rate_ = static_cast<int>(qFromLittleEndian<quint32>(p + 4));
            // bits stays 0 when no "fmt " chunk is seen, so the final check refuses the file.
            bits = qFromLittleEndian<quint16>(p + 14);
        } else if (id == "data") {
            sound->pcm_ = bytes.mid(body, size);
        }
        // Chunks are padded to an even length: a 7-byte chunk at 12 moves the walk to 12 + 8 + 7 +
        // 1 = 28.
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
    // The callback and the wait hold their own copies of the PCM and the counter, so they do not
    // depend on this ShortSound outliving the play.
    const QByteArray pcm = pcm_;
    auto generation = generation_;
    const int mine = generation->load();
    const bool opened =
        out->open(rate_, channels_, [pcm, offset, generation, mine](uint8_t* buf, int len) {
            // Returning 0 gives the output no more data, which silences a play that stop has
            // overtaken.
            if (generation->load() != mine) return 0;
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
    run_in_background([out, offset, total, generation, mine] {
        StopFlag never;
        while (offset->load() < total && generation->load() == mine)
            never.sleep_for(std::chrono::milliseconds(20));
        never.sleep_for(std::chrono::milliseconds(100));  // the last buffer plays out
        out->close();
    });
    return true;
}

void ShortSound::stop() const {
    generation_->fetch_add(1);
}

}  // namespace qv::plat
