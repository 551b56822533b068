#pragma once
// The record search: its request, and its answer with the list of found
// files. The answer owns its file array; every copy moves that ownership to
// the copy and starts the copy's read position at 0, so the record travels
// by value through callbacks and waiters and the last owner frees it.

#include <cstdint>

#pragma pack(push, 1)

struct PROTO_PLAYBACK_QUERY_REQ_ {
    int32_t Channel;
    int32_t RecordType;
    char StartTime[25];  // at most 24 characters are sent
    char EndTime[25];
    int32_t SearchMode;
    char SearchTime[10];  // at most 9 characters are sent
};

struct PROTO_RECORD_FILE_ {
    char StartTime[25];
    char EndTime[25];
    char FileName[260];
    int32_t RecordType;  // -1 when the reply names none
};

struct PROTO_PLAYBACK_QUERY_RESP_ {
    int32_t Channel;
    uint32_t TotalCount;  // entries in files, each may be empty
    uint32_t next_index;  // the reader's position; 0 after parsing and after every copy
    PROTO_RECORD_FILE_** files;
    char MonReasult[373];
    // 0 while this copy owns the files. Changed on the source of a copy,
    // which is why it may change on a const record.
    mutable uint8_t not_owner;

    PROTO_PLAYBACK_QUERY_RESP_();
    PROTO_PLAYBACK_QUERY_RESP_(const PROTO_PLAYBACK_QUERY_RESP_& from);
    PROTO_PLAYBACK_QUERY_RESP_& operator=(const PROTO_PLAYBACK_QUERY_RESP_& from);
    ~PROTO_PLAYBACK_QUERY_RESP_();

    // Frees what this copy owns and zeroes the record.
    void clear();
};

#pragma pack(pop)

static_assert(sizeof(PROTO_PLAYBACK_QUERY_REQ_) == 72);

// Files read from one answer. The count comes from the device and sizes an
// array of that many allocated entries, so a broken or hostile reply must
// not choose it: a negative count (an element without text reads as -1)
// gives none, a larger one is cut. A day of alarm recordings stays far below.
inline constexpr uint32_t k_max_record_files = 10000;
