#pragma once
// Result codes of the local-file objects (record writer, record readers,
// local player, snapshot writer) and of the LAN search. 0 is success.

// The object is not in the state the operation needs (already or not yet
// initialised, no worker, or the call came from a place that must not make
// it).
inline constexpr int k_util_err_state = 0x40b00001;
// A missing or unusable argument, a frame the writer does not take, an
// unsupported pixel format or a picture that cannot be converted.
inline constexpr int k_util_err_argument = 0x40b00002;
// The file is not a record file this system can play.
inline constexpr int k_util_err_not_record = 0x40b00003;
// The file cannot be opened for reading, or a frame reached a writer that is
// not initialised.
inline constexpr int k_util_err_open = 0x40b00004;
// The file is shorter than its structure needs, or a stored size or offset
// lies outside it.
inline constexpr int k_util_err_short = 0x40b00005;
// The file cannot be created or written.
inline constexpr int k_util_err_write = 0x40b0000b;
// The phone's local network information cannot be read.
inline constexpr int k_util_err_no_network = 0x40b0000d;
