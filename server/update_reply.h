#pragma once
// The update check's reply: gathering the reply read by read until its
// header and the announced body have arrived, and reading the body into the
// answer record. No I/O here, so every rule can be fed bytes directly.

#include <cstddef>
#include <cstdint>
#include <string>

#include "server/update_info.h"

// The body is a short XML document (a release's texts and a few files);
// a longer announced body, or a header that runs on without end, comes
// from a broken or hostile server.
inline constexpr int32_t k_update_max_body_bytes = 1 << 20;
inline constexpr std::size_t k_update_max_header_bytes = 64 * 1024;
// A release lists a handful of files of 512 bytes each; files beyond this
// many are not read.
inline constexpr int k_update_max_files = 256;

class update_reply_t {
public:
    // Appends one read of n bytes, kept byte for byte (NUL bytes included).
    // True once the reply is decided; later bytes are ignored.
    bool append(const char* data, std::size_t n);

    bool decided() const { return decided_; }
    // 0, the status number when it is not 200, or 0x40800011 for a reply
    // that cannot be read.
    int code() const { return code_; }
    // The content-length bytes after the header, when code() is 0.
    const std::string& body() const { return body_; }

private:
    void i_decide(int code);
    // Reads the header once "Content-Length" and the blank line are there.
    void i_read_header();

    std::string text_;
    std::size_t header_length_ = 0;  // 0 until read
    std::size_t content_length_ = 0;
    bool decided_ = false;
    int code_ = 0;
    std::string body_;
};

// The answer for an exchange's result and body: result itself when it is
// not 0; otherwise what the body says (the record filled from an XML body,
// or the number a body that is no XML starts with).
int update_decode_body(int result, const std::string& body, _QVUpdateInfo& info);
