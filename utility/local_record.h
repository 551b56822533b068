#pragma once
// Client side of the local record writer ("uid.impl.utility.local_record"):
// one writer records one live stream into one version-3 record file.

#include <cstdint>

#include "bas/object_ref.h"
#include "utility/frame_data.h"
#include "utility/local_record_param.h"

struct local_record_vtbl_t {
    vtbl_m hdr;
    int (*init)(void* obj, _LOCAL_RECORD_PARAM_INL param);
    int (*record)(void* obj, PROTO_FRAME_DATA_* frame, uint32_t* seconds);
    int (*rewrite_video_param)(void* obj, uint32_t format, uint32_t rate, uint32_t width,
                               uint32_t height);
    int (*rewrite_audio_param)(void* obj, uint32_t channels, uint32_t rate, uint32_t format);
    int (*uninit)(void* obj);
};

// Operations of a writer reference; Ref supplies vtbl() and x_self().
template <class Ref>
class local_record_ix {
public:
    // Creates the file and writes its provisional header.
    int init(const _LOCAL_RECORD_PARAM_INL& param) const { return v()->init(self(), param); }
    // Appends one frame; seconds receives the whole seconds recorded so far.
    int record(PROTO_FRAME_DATA_* frame, uint32_t* seconds) const {
        return v()->record(self(), frame, seconds);
    }
    int rewrite_video_param(uint32_t format, uint32_t rate, uint32_t width, uint32_t height) const {
        return v()->rewrite_video_param(self(), format, rate, width, height);
    }
    // Note the order: channels, sample rate, format.
    int rewrite_audio_param(uint32_t channels, uint32_t rate, uint32_t format) const {
        return v()->rewrite_audio_param(self(), channels, rate, format);
    }
    // Writes the index and the final header and closes the file.
    int uninit() const { return v()->uninit(self()); }

private:
    static const local_record_vtbl_t* v() { return Ref::vtbl(); }
    void* self() const { return static_cast<const Ref*>(this)->x_self(); }
};

class local_record_r : public object_ix_ex<local_record_r, local_record_vtbl_t, registry_wait::yes>,
                       public local_record_ix<local_record_r> {
public:
    static constexpr const char* k_uid = "uid.impl.utility.local_record";
    using object_ix_ex::object_ix_ex;
};
