/*
 * Checks the fixed-size records used by connect. A new connection record is all zero except
 * path_mask, which is 7, and a new login record is all zero. record_text_set stores a text only
 * when the text and its terminator fit. seal() writes a terminator into the last byte of every
 * text array, even when the array was filled completely. The byte checks read each record's raw
 * memory through offsetof.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "connect/auth_info.h"
#include "connect/connect_info.h"
#include "connect/record_text.h"

namespace {

TEST(RecordsTest, NewConnectionRecordAllowsEveryPathAndNamesNoAddress) {
    connect_info_t info;
    EXPECT_EQ(info.path_mask, 7);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&info);
    const size_t mask_at = offsetof(connect_info_t, path_mask);
    for (size_t i = 0; i < sizeof(info); ++i) {
        // Only the bytes of path_mask are skipped; every other byte, padding included, must be
        // zero.
        if (i >= mask_at && i < mask_at + sizeof(info.path_mask)) continue;
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
    }
}

TEST(RecordsTest, NewLoginRecordIsAllZero) {
    auth_info_t login;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&login);
    for (size_t i = 0; i < sizeof(login); ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

TEST(RecordsTest, TextsAreKeptOnlyWithTheirTerminator) {
    struct row {
        size_t length;
        bool kept;
    };
    // Lengths 49 and 50 fall on either side of the limit: a host holds at most 49 characters plus
    // its terminator. A rejected text leaves the previous value "before" in place.
    for (const row r : {row{0, true}, row{49, true}, row{50, false}, row{300, false}}) {
        connect_info_t info;
        ASSERT_TRUE(record_text_set(info.endpoints[0].host, "before"));
        const std::string text(r.length, 'h');
        EXPECT_EQ(record_text_set(info.endpoints[0].host, text.c_str()), r.kept) << r.length;
        EXPECT_EQ(std::string(info.endpoints[0].host), r.kept ? text : "before") << r.length;
    }
}

TEST(RecordsTest, SealingTerminatesTextsThatFillTheirArrays) {
    connect_info_t info;
    for (connect_endpoint_t& e : info.endpoints) std::memset(e.host, 'x', sizeof(e.host));
    std::memset(info.sn, 's', sizeof(info.sn));
    info.seal();
    for (const connect_endpoint_t& e : info.endpoints) EXPECT_EQ(std::strlen(e.host), 49u);
    EXPECT_EQ(std::strlen(info.sn), 15u);

    auth_info_t login;
    // Fills every byte before auth_type, so each text field ahead of it is full; after sealing,
    // each field's expected length is its array size minus one.
    std::memset(static_cast<void*>(&login), 'a', offsetof(auth_info_t, auth_type));
    login.seal();
    EXPECT_EQ(std::strlen(login.user), 255u);
    EXPECT_EQ(std::strlen(login.password), 49u);
    EXPECT_EQ(std::strlen(login.sn), 13u);
    EXPECT_EQ(std::strlen(login.token), 32u);
    EXPECT_EQ(std::strlen(login.web_url), 49u);
    EXPECT_EQ(std::strlen(login.user_name), 255u);
}

}  // namespace
