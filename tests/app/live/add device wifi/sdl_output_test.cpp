// The SDL2 speaker output, on SDL's disk driver: what reaches the "device"
// is the lead-in silence, then the queued samples in order, then silence.
// The driver plays far faster than real time here, so a queue that runs dry
// for a moment on a loaded machine plays silence between the chunks, as a
// real device would: the samples are told from silence by never being zero.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "app/live/add device wifi/sdl_wave_output.h"

namespace {

TEST(SdlWaveOutput, PlaysTheLeadInThenTheChunksInOrder) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/played.raw";
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", path.toUtf8());
    qputenv("SDL_DISKAUDIODELAY", "1");
    std::vector<uint8_t> sound(3200);
    for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<uint8_t>(i * 7 % 255 + 1);
    {
        auto out = qv::wifi::open_sdl_wave_output();
        ASSERT_NE(out, nullptr);
        out->start(qv::wifi::k_wave_lead_in_bytes);
        out->enqueue(sound.data(), 1600);
        out->enqueue(sound.data() + 1600, 1600);
        for (int i = 0; i < 2000 && out->queued() > 0; ++i) QThread::msleep(5);
        EXPECT_EQ(out->queued(), 0u);
        QThread::msleep(100);
        out->stop();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray played = f.readAll();
    ASSERT_GE(played.size(), static_cast<qsizetype>(1650 + sound.size()));
    // The whole lead-in comes first.
    EXPECT_EQ(played.left(1650), QByteArray(1650, '\0'));
    // Then every sample once, in order, and nothing but silence around them.
    QByteArray samples = played;
    samples.removeIf([](char c) { return c == '\0'; });
    EXPECT_EQ(samples, QByteArray(reinterpret_cast<const char*>(sound.data()),
                                  static_cast<qsizetype>(sound.size())));
}

}  // namespace
