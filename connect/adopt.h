#pragma once
// Moves the creation reference of a new counted object into a holder, so the
// holder is its only owner and releasing the holder deletes it.

#include "bas/retained.h"

namespace connect_detail {

template <class T>
retained<T*> adopt(T* p) {
    retained<T*> held(p);
    if (p) p->release();
    return held;
}

// The same for a client reference that owns its object.
template <class Ref>
retained<Ref> adopt_ref(Ref r) {
    retained<Ref> held(r);
    r.release();
    return held;
}

}  // namespace connect_detail
