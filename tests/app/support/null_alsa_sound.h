#pragma once
// Sound through ALSA into its "null" device for as long as this lives:
// nothing is heard and no sound card is needed, yet SDL runs its ALSA
// driver as on a user's machine, device detection thread included. SDL
// reads the variables each time its audio subsystem starts.

#include <QFile>
#include <QString>
#include <cstdlib>

namespace qv::test {

class NullAlsaSound {
public:
    // The configuration file goes into dir.
    explicit NullAlsaSound(const QString& dir) : config_(dir + "/alsa-null.conf") {
        QFile f(config_);
        if (f.open(QIODevice::WriteOnly))
            f.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
        setenv("SDL_AUDIODRIVER", "alsa", 1);
        setenv("ALSA_CONFIG_PATH", config_.toUtf8().constData(), 1);
    }
    ~NullAlsaSound() {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("ALSA_CONFIG_PATH");
    }
    NullAlsaSound(const NullAlsaSound&) = delete;
    NullAlsaSound& operator=(const NullAlsaSound&) = delete;

private:
    QString config_;
};

}  // namespace qv::test
