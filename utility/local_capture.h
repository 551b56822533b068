#pragma once
// Client side of the snapshot writer ("uid.impl.utility.local_capture"):
// writes one YUV picture as a top-down BMP file.

#include "bas/object_ref.h"
#include "bitmap/picture_types.h"
#include "bitmap/yuv.h"

struct local_capture_vtbl_t {
    vtbl_m hdr;
    int (*capture)(void* obj, const char* path, yuv_r* picture, EBitmapFormat format);
};

// Operations of a snapshot writer reference; Ref supplies vtbl() and x_self().
template <class Ref>
class local_capture_ix {
public:
    // Formats 1, 2, 3 give 32 bits per pixel, format 4 RGB 5:6:5.
    int capture(const char* path, yuv_r* picture, EBitmapFormat format) const {
        return Ref::vtbl()->capture(static_cast<const Ref*>(this)->x_self(), path, picture, format);
    }
};

class local_capture_r
    : public object_ix_ex<local_capture_r, local_capture_vtbl_t, registry_wait::yes>,
      public local_capture_ix<local_capture_r> {
public:
    static constexpr const char* k_uid = "uid.impl.utility.local_capture";
    using object_ix_ex::object_ix_ex;
};
