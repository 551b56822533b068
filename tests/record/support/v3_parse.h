/*
 * Splits a version-3 byte image into a 224-byte header, records that each have a 16-byte head and
 * a payload zero-padded to four bytes, and index words followed by a final word that gives the
 * index size in bytes. parse_v3 sets ok only when the records fill exactly the space before the
 * index.
 */
#pragma once
// Splits a finished version-3 file into its header, records and index, as
// the format defines them, without the readers.

#include <vector>

#include "record/support/record_files.h"

namespace record_test {

struct parsed_record {
    uint32_t offset;  // from the end of the header
    uint32_t type;
    uint64_t time;
    uint32_t length;
    bytes_t payload;
};

struct parsed_file {
    bytes_t header;
    std::vector<parsed_record> records;
    std::vector<uint32_t> index;
    // Any early return leaves this false, so the header, index or records may be partly filled
    // while ok is false.
    bool ok = false;
};

inline parsed_file parse_v3(const bytes_t& file) {
    parsed_file out;
    if (file.size() < 228) return out;
    out.header.assign(file.begin(), file.begin() + 224);
    const uint32_t index_size = u32_at(file, file.size() - 4);
    if (index_size + 228 > file.size()) return out;
    const size_t data_end = file.size() - 4 - index_size;
    for (size_t at = data_end; at < file.size() - 4; at += 4) out.index.push_back(u32_at(file, at));
    size_t at = 224;
    while (at < data_end) {
        if (at + 16 > data_end) return out;
        parsed_record r;
        r.offset = static_cast<uint32_t>(at - 224);
        r.type = u32_at(file, at);
        r.time = u64_at(file, at + 4);
        r.length = u32_at(file, at + 12);
        // Rounds the length up to a multiple of four, so a length of 5 gives 8.
        const size_t padded = (r.length + 3) / 4 * 4;
        if (at + 16 + padded > data_end) return out;
        r.payload.assign(file.begin() + at + 16, file.begin() + at + 16 + r.length);
        // Any nonzero padding byte marks the file as malformed.
        for (size_t i = r.length; i < padded; ++i)
            if (file[at + 16 + i] != 0) return out;
        out.records.push_back(std::move(r));
        at += 16 + padded;
    }
    out.ok = true;
    return out;
}

}  // namespace record_test
