#pragma once

#include <cstddef>

// The longest textual address (IPv6) plus its terminating zero byte: the
// size of every address text the net objects write.
inline constexpr std::size_t k_address_text_size = 46;
