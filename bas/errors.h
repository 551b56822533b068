#pragma once
// Result codes shared by every interface of the SDK; any other failure is
// reported as its errno value.

// End of stream: the peer closed, or a reader reached the end of its data.
inline constexpr int k_err_eof = 2;

// The operation was ended by cancel, close or a newer request before it
// completed. Asio's operation_aborted is translated to this value, so callers
// test one code whatever the platform reported.
inline constexpr int k_err_aborted = 89;
