#include "sdk/node_login_record.h"

#include "sdk/node_read.h"
#include "sdk/tree_locks.h"

namespace {

std::optional<std::string> text_of(const char* text) {
    if (!text) return std::nullopt;
    return std::string(text);
}

}  // namespace

bool node_login_record_read(void* node, node_login_record_t* out) {
    const tree_read_guard guard;
    if (node_retired(node)) return false;
    // The one read with the relay record attached: a read without it clears
    // the attachment, so nothing is taken from the record in between.
    const _NODE_INFO* info = node_info_with_relay_of(node);
    if (!info) return false;
    out->type = info->NodeType;
    if (node_type_is_device(info->NodeType) && info->Info) {
        const auto* d = static_cast<const _NODE_DEVICE_INFO*>(info->Info);
        out->has_device_record = true;
        out->uri = text_of(d->URI);
        out->ethernet_uri = text_of(d->EthernetURI);
        out->sn = text_of(d->SN);
        out->login_key = text_of(d->LoginKey);
    }
    if (const _NODE_TRANSFER_INFO* t = info->TransferInfo) {
        out->relay[0] = {text_of(t->NATServerIP1), t->NATServerPort1};
        out->relay[1] = {text_of(t->NATServerIP2), t->NATServerPort2};
        out->relay[2] = {text_of(t->RelayServerIP), t->RelayServerPort};
    }
    return true;
}
