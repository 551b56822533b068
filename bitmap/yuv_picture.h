#pragma once
// Planar YUV 4:2:0 picture: empty, referring to planes owned elsewhere (a
// decoder frame, another picture) or owning one block that holds all three.

#include "bas/bio_base.h"
#include "bitmap/picture_types.h"

class yuv_t : public bio_base_t<yuv_t> {
public:
    yuv_t() = default;
    virtual ~yuv_t();

    void clear();
    int width() const { return record_.width; }
    int height() const { return record_.height; }
    int ystripe() const { return record_.y_stride; }
    int ustripe() const { return record_.u_stride; }
    int vstripe() const { return record_.v_stride; }
    void* ydata() const { return record_.y; }
    void* udata() const { return record_.u; }
    void* vdata() const { return record_.v; }

    // Owns a zeroed block for the planes. Refuses (false, picture empty)
    // strides shorter than a row, negative sizes, and pictures above
    // k_max_picture_bytes.
    bool alloc_pic(int width, int height, int y_stride, int uv_stride);
    void refer_data(int width, int height, int y_stride, int u_stride, int v_stride, void* y,
                    void* u, void* v);
    void refer_image(yuv_t* other);
    void refer_sub_image(yuv_t* other, int x, int y, int width, int height);
    // Owns a copy of other's visible planes (other may be this picture).
    bool clone(yuv_t* other);
    // The flag is accepted and has no effect.
    void yuv2rgb(unsigned char* out, int out_stride, EBitmapFormat format, bool flag) const;

    const yuv_picture_record_t& record() const { return record_; }

private:
    yuv_picture_record_t record_{};
};

// Largest plane block a picture allocates: an 8K 4:2:0 frame is about 50 MB,
// so anything beyond this is a corrupt size, not a picture.
inline constexpr int64_t k_max_picture_bytes = 256LL * 1024 * 1024;
