#pragma once
// Opens a record file with the reader of its version.

#include <memory>

#include "utility/playback_manage.h"

// The open reader, or null with the reason in *code (0x40b00003, 0x40b00004
// or 0x40b00005); code is written only on failure.
std::unique_ptr<playback_manage_t> open_record_reader(const char* path, record_file_info* info,
                                                      int* code);
