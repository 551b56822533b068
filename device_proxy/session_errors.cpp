#include "device_proxy/session_errors.h"

uint32_t session_port_error_code(uint32_t n) {
    const uint32_t offset = n + 0x105u;
    // An error value that wraps the offset to 0 still reports a failure.
    if (offset == 0) return k_err_port_failed;
    return 0x40900000u | offset;
}
