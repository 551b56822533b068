#pragma once
// The update check's answer, a packed record handed to the caller by value.
// Its file array belongs to one record at a time: a copy takes it over from
// its source, so the record can travel through callbacks by value and the
// last copy frees it. A receiver that keeps the files copies the record
// during the completion.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// One file of a release: the element's "Name" attribute and its text.
struct _QVUpdateFile {
    char Name[256];
    char Value[256];
};

struct _QVUpdateInfo {
    char Name[256];
    char Version[20];
    int32_t Importance;
    int32_t PackageType;
    bool ForceUpdate;
    char ReleaseDate[20];
    char ReleaseNotes[256];
    char License[256];
    char Message[256];
    _QVUpdateFile* Files;  // owned (mem_zalloc), or null
    int32_t FileCount;

    // All zero.
    _QVUpdateInfo();
    ~_QVUpdateInfo();
    // Copies every byte and takes the file array over from other, which is
    // left without one (other is changed although passed as const, so that
    // the record can be passed by value wherever a copy is made).
    _QVUpdateInfo(const _QVUpdateInfo& other);
    _QVUpdateInfo& operator=(const _QVUpdateInfo& other);

    // Frees the file array and zeroes every field.
    void clear();
};

#pragma pack(pop)

static_assert(sizeof(_QVUpdateFile) == 512);
static_assert(sizeof(_QVUpdateInfo) == 1085);
static_assert(offsetof(_QVUpdateInfo, Importance) == 276 &&
              offsetof(_QVUpdateInfo, ForceUpdate) == 284 &&
              offsetof(_QVUpdateInfo, ReleaseDate) == 285 &&
              offsetof(_QVUpdateInfo, Message) == 817 && offsetof(_QVUpdateInfo, Files) == 1073 &&
              offsetof(_QVUpdateInfo, FileCount) == 1081);
