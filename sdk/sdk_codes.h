#pragma once
// How internal failure codes reach the application.

#include "sdk/sdk_types.h"

// An internal code 0x4AAxxxxx with its top four bits cleared; 0 stays 0.
inline int sdk_masked(int code) {
    return code & SDK_ERR_MASK;
}
