#pragma once
// Which live stream the player asks for, from the phone's network. The main
// stream is shown as HD, the sub stream as SD.

namespace qv::player {

inline constexpr int k_main_stream = 1;
inline constexpr int k_sub_stream = 2;

// Reachability of the network-test host as the platform layer reports it.
inline constexpr int k_reach_none = 0;
inline constexpr int k_reach_cellular = 1;
inline constexpr int k_reach_wifi = 2;

struct stream_choice_t {
    int code_stream;
    bool net_label_shown;  // the cellular warning
};

// Wi-Fi gets the main stream; a cellular network the sub stream with the
// warning label; no network (or an unknown answer) the sub stream without it.
stream_choice_t choose_stream(int reachability);

// A camera on the local network is reached without the platform: it is
// treated as Wi-Fi.
stream_choice_t choose_stream_for_lan();

}  // namespace qv::player
