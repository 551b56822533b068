#pragma once
// ITU-T G.711 A-law and mu-law in their common reference form.

#include <cstdint>

uint8_t g711_linear_to_alaw(int16_t sample);
int16_t g711_alaw_to_linear(uint8_t code);
uint8_t g711_linear_to_ulaw(int16_t sample);
int16_t g711_ulaw_to_linear(uint8_t code);
