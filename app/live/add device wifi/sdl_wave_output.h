#pragma once
// The speaker output of the set-up sound on the platform's sound output
// (SDL2): 16-bit mono at 8000 samples per second, one queued chunk after the
// other, silence when none is queued. Nothing when no audio device opens.

#include <memory>

#include "wave_output.h"

namespace qv::wifi {

std::unique_ptr<WaveOutput> open_sdl_wave_output();

}  // namespace qv::wifi
