#pragma once
// Holder of a callback block: retains it (when there is one) on construction
// and copy, releases it on destruction, so a bound handler keeps a caller's
// block alive for as long as any copy of the binding lives.

#include "bas/callback_m.h"

template <class T>
class auto_wrapper_t;

template <>
class auto_wrapper_t<callback_m*> {
public:
    auto_wrapper_t() = default;
    auto_wrapper_t(callback_m* block) : block_(block) {
        if (block_) callback_m_retain(block_);
    }
    auto_wrapper_t(const auto_wrapper_t& o) : auto_wrapper_t(o.block_) {}
    auto_wrapper_t& operator=(const auto_wrapper_t& o) {
        if (o.block_) callback_m_retain(o.block_);
        if (block_) callback_m_release(block_);
        block_ = o.block_;
        return *this;
    }
    ~auto_wrapper_t() {
        if (block_) callback_m_release(block_);
    }

    operator callback_m*() const { return block_; }

private:
    callback_m* block_ = nullptr;
};
