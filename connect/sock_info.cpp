/*
 * Fills, copies, creates and frees the path-result records a connection object hands to the
 * arbiter. Records are created and destroyed through the mem object helpers, so the unique_ptr
 * deleter matches the allocator.
 */
#include "connect/sock_info.h"

#include "bas/bio_base.h"

namespace authenticate {

void set_sock_info(qv_sock_info_t* info, int err, socket_r socket, int path_type, int need_login,
                   const char* text) {
    info->err = err;
    info->socket = retained<socket_r>(socket);
    info->path_type = path_type;
    info->need_login = need_login;
    info->reply_text = text ? text : "";
}

void set_sock_info(qv_sock_info_t* info, const qv_sock_info_t* from,
                   const result_callback_t& result) {
    // A null source, or the record itself, leaves every field as it is; only the callback changes.
    if (from && from != info) {
        info->err = from->err;
        info->socket = from->socket;
        info->path_type = from->path_type;
        info->need_login = from->need_login;
        info->reply_text = from->reply_text;
    }
    info->result_cb = result;
}

void sock_info_deleter::operator()(qv_sock_info_t* p) const {
    mem_delete_object(p);
}

sock_info_ptr new_sock_info() {
    return sock_info_ptr(mem_create_object<qv_sock_info_t>());
}

}  // namespace authenticate
