// Texts handed to string2time come from devices and applications: any bytes
// must convert without fault, and whatever value comes out must print.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bas/mem.h"
#include "bas/times.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(size + 1, '\0');
    if (size) std::memcpy(text.data(), data, size);
    const uint64_t seconds = bas::times_t::string2time(text.data());
    mem_free(bas::times_t::time2string(seconds));
    return 0;
}
