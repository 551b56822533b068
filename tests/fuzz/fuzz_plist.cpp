// The property-list reader: any bytes read without harm; a document that
// parses whole salvages to the same value, and what the writer makes of a
// value reads back as that value.

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/platform/plist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray xml(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto parsed = qv::plat::parse_plist(xml);
    const auto salvaged = qv::plat::salvage_plist(xml);
    if (parsed) {
        if (!salvaged || *salvaged != *parsed) std::abort();
        const auto again = qv::plat::parse_plist(qv::plat::plist_bytes(*parsed));
        if (!again || *again != *parsed) std::abort();
    }
    if (salvaged) {
        // What was salvaged is a value the writer can write and read back.
        if (!qv::plat::parse_plist(qv::plat::plist_bytes(*salvaged))) std::abort();
    }
    return 0;
}
