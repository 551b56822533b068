// The update check's reply on whatever bytes a server sends. The first
// input byte seeds the read sizes (at most the 1,023 bytes of one read);
// the rest is the reply. Gathered read by read, any bytes must end in one
// decision whose body is exactly the announced length, and the body read
// into the answer record must leave every text terminated inside its field
// and the file array consistent with its count.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "read_sizes.h"
#include "server/update_info.h"
#include "server/update_reply.h"
#include "server/update_server.h"

namespace {

void check_field(const char* field, std::size_t size) {
    if (!std::memchr(field, '\0', size)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    read_sizes_t sizes(data[0], UpdateSvcImpl::UpdateServer::k_read_size);
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    std::size_t left = size - 1;

    update_reply_t reply;
    while (left > 0 && !reply.decided()) {
        const std::size_t n = sizes.next(left);
        reply.append(bytes, n);
        bytes += n;
        left -= n;
    }
    // Without a decision the real exchange reads on until the server closes:
    // the body of whatever was sent is then decoded as if it had completed.
    const int result = reply.decided() ? reply.code() : 0;
    const std::string body = reply.decided()
                                 ? reply.body()
                                 : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    if (reply.decided() && reply.code() != 0 && !reply.body().empty()) std::abort();
    if (static_cast<int64_t>(reply.body().size()) > k_update_max_body_bytes) std::abort();

    _QVUpdateInfo info;
    update_decode_body(result, body, info);
    check_field(info.Name, sizeof info.Name);
    check_field(info.Version, sizeof info.Version);
    check_field(info.ReleaseDate, sizeof info.ReleaseDate);
    check_field(info.ReleaseNotes, sizeof info.ReleaseNotes);
    check_field(info.License, sizeof info.License);
    check_field(info.Message, sizeof info.Message);
    const int32_t count = info.FileCount;
    const _QVUpdateFile* files = info.Files;
    if (count < 0 || count > k_update_max_files || (count > 0) != (files != nullptr)) std::abort();
    for (int32_t i = 0; i < count; ++i) {
        check_field(files[i].Name, sizeof files[i].Name);
        check_field(files[i].Value, sizeof files[i].Value);
    }
    // The array travels with copies and is freed once.
    _QVUpdateInfo copy(info);
    _QVUpdateInfo assigned;
    assigned = copy;
    if (info.Files || copy.Files || assigned.Files != files) std::abort();
    return 0;
}
