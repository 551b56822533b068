// The short-sound reader (WAV and MP3, the alarm sounds and their previews):
// any file is read without harm, and a sound it accepts is one the output
// can play: one or two channels, a rate, some samples, and no more than the
// decoder's cap.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" {
#include <libavutil/log.h>
}

#include "app/platform/short_sound.h"
#include "app/platform/sound_file.h"

namespace {

// Memory-backed when there is such a folder, so an input's file costs no
// disk.
QString scratch_base() {
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm")
                                                              : QDir::tempPath();
}

// The reader takes a path: one scratch file per process, rewritten per
// input, in a folder removed at exit.
const QString& scratch() {
    static QTemporaryDir dir(scratch_base() + QStringLiteral("/fuzz_sound_file.XXXXXX"));
    static const QString path = dir.path() + QStringLiteral("/sound");
    return path;
}

}  // namespace

// The decoder's complaints about broken frames are expected by the thousand.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        QFile f(scratch());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    const auto sound = qv::plat::ShortSound::prepare(scratch());
    if (!sound) return 0;
    if (sound->rate() <= 0 || sound->channels() < 1 || sound->channels() > 2 ||
        sound->bytes() <= 0 || sound->bytes() > qv::plat::k_max_decoded_sound_bytes)
        std::abort();
    return 0;
}
