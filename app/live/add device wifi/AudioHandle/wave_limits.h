#pragma once
// The longest text either sound-wave encoder takes. The tone message carries
// its length in one byte and the block encoder counts the bytes it sends
// (text plus a 3-byte head) in one byte, so a longer text would be cut or
// sent as nothing while looking like a success: it is refused instead. The
// set-up text (a 32-byte network name, a 24-character password) stays far
// below.
inline constexpr int k_wave_text_max = 252;
