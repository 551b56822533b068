/*
 * Declares the function table through which a bitmap reference reaches the object behind it, and
 * the reference class that calls through it. bitmap_ix turns each member call into a call through
 * the table that Ref::vtbl() returns, and passes the object pointer from Ref's x_self() as the
 * first argument. bitmap_r supplies both of these through object_ix_ex and names its class by
 * k_uid, the uid that register_picture.cpp stamps on the table it fills.
 */
#pragma once
// Client reference to an RGB bitmap held as a BMP file image
// ("uid.impl.bitmap.rgb").

#include "bas/object_ref.h"
#include "bitmap/picture_types.h"

// Every entry takes the object pointer first; fill_bitmap_tables sets each of them to a static
// function that casts that pointer back to bitmap_t and calls the member of the same name.
struct bitmap_vtbl_t {
    vtbl_m hdr;
    bool (*init)(void* obj, int width, int height, EBitmapFormat format, bool flag);
    void (*clear)(void* obj);
    void (*clone)(void* obj, void* other);
    bool (*valid)(void* obj);
    int (*width)(void* obj);
    int (*height)(void* obj);
    EBitmapFormat (*format)(void* obj);
    int (*scanline_width)(void* obj);
    bool (*is_updown_bitmap)(void* obj);
    // size is an out-parameter for the byte count of the returned block; bitmap_t writes it only
    // when it is non-null.
    void* (*file_image_data)(void* obj, unsigned* size);
    void* (*image_data)(void* obj, unsigned* size);
    QV_BITMAPINFOHEADER_EX* (*info_header)(void* obj);
    void* (*scanline_data)(void* obj, int row);
    void (*decode_from)(void* obj, QV_BITMAPINFOHEADER_EX* header, unsigned char* pixels, int size);
};

// Operations of a bitmap reference; Ref supplies vtbl() and x_self().
template <class Ref>
class bitmap_ix {
public:
    bool init(int width, int height, EBitmapFormat format, bool flag) const {
        return v()->init(self(), width, height, format, flag);
    }
    void clear() const { v()->clear(self()); }
    // other's object pointer goes straight to the table, whose entry casts it to the same concrete
    // type as this object, so both references must be of this class.
    void clone(const Ref& other) const { v()->clone(self(), other.x_self()); }
    bool valid() const { return v()->valid(self()); }
    int width() const { return v()->width(self()); }
    int height() const { return v()->height(self()); }
    EBitmapFormat format() const { return v()->format(self()); }
    int scanline_width() const { return v()->scanline_width(self()); }
    bool is_updown_bitmap() const { return v()->is_updown_bitmap(self()); }
    void* file_image_data(unsigned* size) const { return v()->file_image_data(self(), size); }
    void* image_data(unsigned* size) const { return v()->image_data(self(), size); }
    QV_BITMAPINFOHEADER_EX* info_header() const { return v()->info_header(self()); }
    void* scanline_data(int row) const { return v()->scanline_data(self(), row); }
    void decode_from(QV_BITMAPINFOHEADER_EX* header, unsigned char* pixels, int size) const {
        v()->decode_from(self(), header, pixels, size);
    }

private:
    // The entries of the table are resolved per call, through whichever table Ref::vtbl() returns
    // for the class.
    static const bitmap_vtbl_t* v() { return Ref::vtbl(); }
    // The static_cast is valid only when Ref derives from this class, as bitmap_r does.
    void* self() const { return static_cast<const Ref*>(this)->x_self(); }
};

class bitmap_r : public object_ix_ex<bitmap_r, bitmap_vtbl_t, registry_wait::yes>,
                 public bitmap_ix<bitmap_r> {
public:
    static constexpr const char* k_uid = "uid.impl.bitmap.rgb";
    using object_ix_ex::object_ix_ex;
};
