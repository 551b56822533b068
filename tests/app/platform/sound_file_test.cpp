// Short sounds read from MP3: the alarm sounds the application carries
// decode to real, audible sounds of their length; what is not a sound, too
// big, or not a local file gives no sound and never a crash.

#include "app/platform/sound_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <random>

#include "app/platform/plist.h"
#include "app/platform/short_sound.h"
#include "tests/app/support/screen_fixture.h"

namespace {

class SoundFile : public qv::test::ScreenFixture {
protected:
    static QString carried(const QString& name) {
        return QStringLiteral(QV_SOURCE_DIR "/app/records/alarms/sounds/") + name +
               QStringLiteral(".mp3");
    }
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString write(const QString& name, const QByteArray& bytes) const {
        QFile f(home() + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    static double seconds(const qv::plat::ShortSound& s) {
        return static_cast<double>(s.bytes()) / (s.rate() * s.channels() * 2);
    }
    static int peak(const QByteArray& pcm) {
        int p = 0;
        const auto* s = reinterpret_cast<const int16_t*>(pcm.constData());
        for (qsizetype i = 0; i < pcm.size() / 2; ++i) p = std::max(p, std::abs(int{s[i]}));
        return p;
    }
};

// Loud enough to be heard: the sounds peak near -3 dBFS, a placeholder of
// silent frames stays at zero.
constexpr int k_audible = 8000;

TEST_F(SoundFile, EveryCarriedAlarmSoundDecodesToItsLengthAndIsAudible) {
    const struct {
        const char* name;
        double seconds;
    } cases[] = {{"叮咚", 1.6}, {"滴滴", 0.8}, {"警笛", 2.0}, {"铃声", 1.7}};
    // The list the screen shows names exactly these sounds.
    const auto list = qv::plat::read_plist(QStringLiteral(QV_SOURCE_DIR) +
                                           "/app/records/alarms/sounds/soundsFile.plist");
    ASSERT_TRUE(list.has_value());
    QStringList names;
    for (const auto& c : cases) names << QString::fromUtf8(c.name);
    QStringList listed = list->toMap().keys();
    listed.sort();
    names.sort();
    EXPECT_EQ(listed, names);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = carried(QString::fromUtf8(c.name));
        EXPECT_LT(QFileInfo(path).size(), 64 * 1024);  // small files in the checkout
        auto sound = qv::plat::ShortSound::prepare(path);
        ASSERT_NE(sound, nullptr);
        EXPECT_TRUE(sound->rate() == 22050 || sound->rate() == 44100) << sound->rate();
        EXPECT_EQ(sound->channels(), 1);
        EXPECT_NEAR(seconds(*sound), c.seconds, 0.1);
        EXPECT_GT(peak(sound->pcm()), k_audible);
        // The frame alignment of 16-bit samples holds.
        EXPECT_EQ(sound->bytes() % (2 * sound->channels()), 0);
    }
}

TEST_F(SoundFile, WhatIsNotALocalSoundGivesNone) {
    const QByteArray mp3 = read(carried(QStringLiteral("警笛")));
    ASSERT_GT(mp3.size(), 1000);
    std::mt19937 random(7);
    QByteArray noise(32 * 1024, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    QByteArray tagged_noise = QByteArray("ID3\x04\0\0\0\0\0\0", 10) + noise;

    const QString big = home() + "/big.mp3";
    {
        // Sparse: past the file cap without writing megabytes.
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(mp3);
        ASSERT_TRUE(f.resize(qv::plat::k_max_sound_file_bytes + 1));
    }
    const struct {
        const char* what;
        QString path;
    } cases[] = {
        {"an empty file", write("empty.mp3", {})},
        {"random bytes", write("noise.mp3", noise)},
        {"an ID3 tag then random bytes", write("tagged.mp3", tagged_noise)},
        {"text", write("text.mp3", QByteArray(2000, 'a'))},
        {"only the first frame's start", write("head.mp3", mp3.left(150))},
        {"another audio format", QStringLiteral(":/bundle/snapshot.caf")},
        {"a file larger than a short sound", big},
        {"a missing file", home() + "/missing.mp3"},
        {"a web address", QStringLiteral("http://127.0.0.1:9/a.mp3")},
        {"a file URL", QStringLiteral("file://") + carried(QStringLiteral("滴滴"))},
        {"a scheme without slashes", QStringLiteral("ftp:") + carried(QStringLiteral("滴滴"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(qv::plat::ShortSound::prepare(c.path), nullptr);
    }
    // A WAV still plays as before, and the same MP3 under a plain path does.
    EXPECT_NE(qv::plat::ShortSound::prepare(QStringLiteral(":/bundle/beep.wav")), nullptr);
    EXPECT_NE(qv::plat::ShortSound::prepare(write("copy.mp3", mp3)), nullptr);
}

TEST_F(SoundFile, ATruncatedMp3GivesTheFramesItHolds) {
    const QByteArray mp3 = read(carried(QStringLiteral("警笛")));
    auto whole = qv::plat::decode_sound(mp3);
    auto half = qv::plat::decode_sound(mp3.left(mp3.size() / 2));
    ASSERT_TRUE(whole.has_value());
    ASSERT_TRUE(half.has_value());
    EXPECT_EQ(half->rate, whole->rate);
    EXPECT_EQ(half->channels, whole->channels);
    EXPECT_GT(half->pcm.size(), whole->pcm.size() / 4);
    EXPECT_LT(half->pcm.size(), whole->pcm.size() * 3 / 4);
    // What was decoded is the start of the whole sound.
    EXPECT_GT(peak(half->pcm), k_audible);
}

TEST_F(SoundFile, DecodingStopsAtTheCapInsteadOfFillingMemory) {
    const QByteArray mp3 = read(carried(QStringLiteral("铃声")));
    auto whole = qv::plat::decode_sound(mp3);
    ASSERT_TRUE(whole.has_value());
    const qsizetype size = whole->pcm.size();
    EXPECT_LE(size, qv::plat::k_max_decoded_sound_bytes);
    EXPECT_TRUE(qv::plat::decode_sound(mp3, size).has_value());
    EXPECT_FALSE(qv::plat::decode_sound(mp3, size / 2).has_value());
    EXPECT_FALSE(qv::plat::decode_sound(mp3, 0).has_value());
}

// Whether this process holds the file open.
bool open_in_this_process(const QString& path) {
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo& fd :
         QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System))
        if (fd.symLinkTarget() == target) return true;
    return false;
}

// Played on SDL's disk driver, slowed to half a second a buffer so the
// siren (two seconds, about twenty buffers) would take ten seconds to play
// out: a stop seconds before that ends the output with the rest unwritten.
TEST_F(SoundFile, AStopEndsThePlayAndAPlayAfterAStopIsHeard) {
    const QString out = home() + "/out.raw";
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", out.toUtf8());
    qputenv("SDL_DISKAUDIODELAY", "500");
    auto read_out = [&] { return read(out); };
    auto siren = qv::plat::ShortSound::prepare(carried(QStringLiteral("警笛")));
    ASSERT_NE(siren, nullptr);
    const qsizetype samples = siren->bytes() / 2;

    siren->stop();  // stopping before a play must not silence the play
    ASSERT_TRUE(siren->play());
    ASSERT_TRUE(wait_until([&] { return peak(read_out()) > k_audible; }));
    siren->stop();
    // The output closes its file when it closes: at once after a stop, only
    // after the whole sound without one.
    ASSERT_TRUE(wait_until([&] { return !open_in_this_process(out); }));
    EXPECT_LT(read_out().size() / 2, samples / 2);
}

}  // namespace
