#pragma once
// Compressed short sounds (the alarm sounds the application carries are MP3)
// decoded to what the sound output plays: interleaved signed 16-bit PCM at
// the file's own rate, one or two channels (more are mixed down to two).
//
// The bytes come from memory, never from a name libavformat would open
// itself, and only the MP3 reader is allowed, so a sound file can neither
// reach the network nor pull in other files.

#include <QByteArray>
#include <optional>

namespace qv::plat {

// The largest sound file read into memory: a short sound is seconds long
// (an MP3 of one minute at 320 kbit/s is 2.4 MB), so anything bigger is not
// one and is refused before it is read.
inline constexpr qsizetype k_max_sound_file_bytes = 4 * 1024 * 1024;
// The most PCM one sound may decode to: a minute of 48 kHz stereo 16-bit
// (11 MB). A corrupt or crafted file that claims more stops here instead of
// filling memory.
inline constexpr qsizetype k_max_decoded_sound_bytes = 60 * 48000 * 2 * 2;

struct DecodedSound {
    QByteArray pcm;  // interleaved, native-endian signed 16-bit
    int rate = 0;
    int channels = 0;
};

// Decodes an MP3 held in memory. No value when the bytes are not an MP3 with
// at least one decodable frame, or when the result would pass max_pcm_bytes.
// A truncated file gives the frames it holds.
std::optional<DecodedSound> decode_sound(const QByteArray& bytes,
                                         qsizetype max_pcm_bytes = k_max_decoded_sound_bytes);

}  // namespace qv::plat
