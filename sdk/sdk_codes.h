#pragma once
// How internal failure codes reach the application.

#include "sdk/sdk_types.h"

// An internal code 0x4AAxxxxx with its top four bits cleared; 0 stays 0.
inline int sdk_masked(int code) {
    return code & SDK_ERR_MASK;
}

// The code of a refusal as the application sees it: a refusal must never
// read as success, so one that came without a code answers when_zero.
inline int sdk_refusal(int code, int when_zero) {
    const int masked = sdk_masked(code);
    return masked != 0 ? masked : when_zero;
}
