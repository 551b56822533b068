#pragma once
// How the stream calls reach the command a stream handle holds. A handle of
// one kind passed to a call of another kind answers SDK_ERR_NO_OBJECT rather
// than have its command used as the wrong class.

#include <memory>
#include <utility>

#include "sdk/holders.h"
#include "sdk/sdk_types.h"

namespace sdk {

// A new handle holding command with the reference the caller hands over.
template <class C>
sdk_stream_handle stream_new(C* command, stream_kind_t kind,
                             std::shared_ptr<app_slot_base_t> slot) {
    sdk_stream_holder* h = holder_new<sdk_stream_holder>(static_cast<void*>(command));
    h->kind = kind;
    h->slot = std::move(slot);
    return h;
}

// A reference of the caller's own to the command, or an empty one.
template <class C>
retained<C*> stream_hold(sdk_stream_handle stream, stream_kind_t kind) {
    if (stream->kind != kind) return retained<C*>();
    return stream->hold<C*>();
}

// Empties the handle: the frame function is never called again once this
// has returned, then the command is closed and the handle's reference goes.
// The emptied handle lets go of its slot too (only the one close that took
// the command reaches it), so that what a closed handle keeps for ever is
// the holder alone.
template <class C>
int stream_close(sdk_stream_handle stream, stream_kind_t kind) {
    if (stream->kind != kind) return SDK_ERR_NO_OBJECT;
    const retained<C*> command = stream->take<C*>();
    if (!held(command)) return SDK_ERR_NO_OBJECT;
    if (const std::shared_ptr<app_slot_base_t> slot = std::move(stream->slot)) slot->clear();
    command->close();
    return SDK_OK;
}

// Ends a command whose open failed, before any handle was made.
template <class C>
void command_discard(C* command, const std::shared_ptr<app_slot_base_t>& slot) {
    if (slot) slot->clear();
    command->close();
    command->release();
}

}  // namespace sdk
