#pragma once
// The adding-by-code screen over the SDK double: binding answers id 55, the
// beep goes to SDL's disk driver (a file in the test's home), and whatever
// capture source a test installs is removed again at the end.

#include <QFile>
#include <QPushButton>
#include <cstdlib>

#include "app/live/qr/QVAddDevbyCode.h"
#include "app/live/qr/qr_capture.h"
#include "tests/app/live/tree/tree_screen_support.h"

namespace qv::test {

class AddByCodeFixture : public DeviceScreenFixture {
protected:
    void SetUp() override {
        DeviceScreenFixture::SetUp();
        sdk_double().hooks.sdk_server_bind_device = [](sdk_server_handle, const char*, const char*,
                                                       int* id) {
            *id = 55;
            return 0;
        };
        // SDL reads the driver when its sound starts, the file at each open.
        sound_ = home() + "/sound.raw";
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", sound_.toUtf8());
        qputenv("SDL_DISKAUDIODELAY", "1");
    }
    void TearDown() override {
        qv::qr::set_capture_source_factory(nullptr);
        DeviceScreenFixture::TearDown();
    }
    bool visible(const char* name) {
        const auto all = find_all<QPushButton>(name);
        return !all.isEmpty() && all[0]->isVisible();
    }
    // Whether the sound output played something louder than quiet noise
    // (the beep peaks near a quarter of full scale).
    bool heard() const {
        QFile f(sound_);
        if (!f.open(QIODevice::ReadOnly)) return false;
        const QByteArray pcm = f.readAll();
        const auto* s = reinterpret_cast<const int16_t*>(pcm.constData());
        for (qsizetype i = 0; i < pcm.size() / 2; ++i)
            if (std::abs(int{s[i]}) > 4000) return true;
        return false;
    }

    QString sound_;
};

}  // namespace qv::test
