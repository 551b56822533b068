// Replies of the platform arrive in reads of any size. The first input byte
// seeds the read sizes; the rest is the reply. Gathered read by read as the
// transport gathers it, any bytes must end in one decision with the text
// shapes its receivers rely on, and cookies taken from it must never hold a
// line break.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "read_sizes.h"
#include "server/http_reply.h"
#include "server/server_impl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    read_sizes_t sizes(data[0], ServerImpl::k_read_size);
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    std::size_t left = size - 1;

    websvc_http::reply_assembler_t reply;
    reply.reset(64, size);
    while (left > 0) {
        const std::size_t n = sizes.next(left);
        reply.append(bytes, n);
        bytes += n;
        left -= n;
        if (reply.complete()) break;
    }
    if (reply.received() > size) std::abort();

    const websvc_http::decision_t d = websvc_http::decide(reply.text());
    if (d.code == 0) {
        if (!d.body.starts_with("\r\n")) std::abort();
        if (d.header_block.size() + d.body.size() != reply.text().size()) std::abort();
        std::string cookie1 = "c1", cookie2 = "c2";
        websvc_http::take_cookies(d.header_block, cookie1, cookie2);
        if (websvc_http::has_line_break(cookie1) || websvc_http::has_line_break(cookie2))
            std::abort();
    } else if (d.fault && !d.fault_text.starts_with("\r\n\r\n")) {
        std::abort();
    }
    const std::size_t header = websvc_http::find_header_end(reply.text());
    (void)websvc_http::content_length(reply.text(), header);
    return 0;
}
