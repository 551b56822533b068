#pragma once
// Texts the core hands out are the caller's to free; tests compare them as
// strings, with "nothing handed out" kept apart from an empty text.

#include <optional>
#include <string>

#include "bas/mem.h"

namespace test_support {

inline std::optional<std::string> take(char* text) {
    if (!text) return std::nullopt;
    std::string copy(text);
    mem_free(text);
    return copy;
}

}  // namespace test_support
