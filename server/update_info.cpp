/*
 * Lifetime of the update answer record: construction and clear() zero every byte, and each copy
 * hands the file array from source to target, so one record at a time holds it.
 */
#include "server/update_info.h"

#include <cstring>

#include "bas/mem.h"

_QVUpdateInfo::_QVUpdateInfo() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

_QVUpdateInfo::~_QVUpdateInfo() {
    mem_free(Files);
}

_QVUpdateInfo::_QVUpdateInfo(const _QVUpdateInfo& other) {
    std::memcpy(static_cast<void*>(this), &other, sizeof *this);
    const_cast<_QVUpdateInfo&>(other).Files = nullptr;
}

_QVUpdateInfo& _QVUpdateInfo::operator=(const _QVUpdateInfo& other) {
    // Without this check the array would be freed and its freed pointer then copied back into this
    // record.
    if (this == &other) return *this;
    // The array this record held would otherwise be lost.
    mem_free(Files);
    std::memcpy(static_cast<void*>(this), &other, sizeof *this);
    const_cast<_QVUpdateInfo&>(other).Files = nullptr;
    return *this;
}

void _QVUpdateInfo::clear() {
    mem_free(Files);
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}
