// Device addresses of the tree, with and without a scheme.

#include "sdk/node_address.h"

#include <gtest/gtest.h>

namespace {

// Each row runs node_address_parse on one text and checks its result; only accepted rows go on to
// compare host and port, so a refused row asserts nothing about what the parser leaves in the
// record. The rows pin the port range to 1..65535, digits only, with no sign, space or trailing
// letter.
TEST(NodeAddress, HostAndPortWithOrWithoutAScheme) {
    struct row {
        const char* text;
        bool ok;
        const char* host;
        uint16_t port;
    };
    const row rows[] = {
        {"10.0.0.5:8000", true, "10.0.0.5", 8000},
        {"http://10.0.0.5:8000", true, "10.0.0.5", 8000},
        {"rtsp://camera:80", true, "camera", 80},
        {"camera:65535", true, "camera", 65535},
        {"camera:1", true, "camera", 1},
        {"fe80::1:554", true, "fe80::1", 554},  // the host runs up to the last ':'
        {":80", true, "", 80},
        {"x://:80", true, "", 80},
        {"camera", false, "", 0},
        {"", false, "", 0},
        {"http://camera", false, "", 0},
        {"camera:", false, "", 0},
        {"camera:0", false, "", 0},
        {"camera:65536", false, "", 0},
        {"camera:4294967377", false, "", 0},  // 2^32 + 81 must not wrap to 81
        {"camera:-1", false, "", 0},
        {"camera:80a", false, "", 0},
        {"camera: 80", false, "", 0},
        {"camera:+80", false, "", 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        node_address_t a;
        // ASSERT stops the whole test at the first row whose accept/refuse verdict differs, and
        // SCOPED_TRACE names that row's text.
        ASSERT_EQ(node_address_parse(r.text, &a), r.ok);
        if (!r.ok) continue;
        EXPECT_EQ(a.host, r.host);
        EXPECT_EQ(a.port, r.port);
    }
    node_address_t a;
    // A null text is refused rather than read.
    EXPECT_FALSE(node_address_parse(nullptr, &a));
}

}  // namespace
