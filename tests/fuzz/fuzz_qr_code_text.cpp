// The scanned code's text: any bytes split, measured and named without harm,
// and a usable code always has a 13-character serial number and a
// 10-character key without blanks.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/live/qr/qr_code_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto parts = qv::qr::split_code_text(text);
    if (parts) {
        if (const auto u = qv::qr::usable_code(parts->sn, parts->key)) {
            if (u->sn.size() != qv::qr::k_sn_length || u->key.size() != qv::qr::k_key_length ||
                u->sn.contains(' ') || u->key.contains(' '))
                std::abort();
        }
    }
    if (qv::qr::camera_name(text).isEmpty()) std::abort();
    return 0;
}
