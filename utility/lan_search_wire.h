#pragma once
// Endpoints and sizes of the LAN search, named once.

#include <chrono>
#include <cstdint>

// Cameras listen for broadcast orders here and answer to the sender.
inline constexpr uint16_t k_lan_broadcast_port = 21000;
// Multicast orders go to this group and port; cameras answer to the reply
// group on the reply port.
inline constexpr uint16_t k_lan_multicast_port = 22000;
inline constexpr const char* k_lan_multicast_group = "239.255.244.244";
inline constexpr uint16_t k_lan_reply_port = 22001;
inline constexpr const char* k_lan_reply_group = "239.255.244.245";
// Where broadcasts go when the phone's directed broadcast address cannot be
// computed.
inline constexpr const char* k_lan_fallback_broadcast = "192.168.20.255";

// A broadcast search is resent this often (seconds) unless told otherwise.
inline constexpr uint32_t k_lan_default_resend_seconds = 5;
// One datagram; larger ones are cut by the socket.
inline constexpr uint32_t k_lan_receive_buffer_size = 8192;
// A reply is read as a text of this size: longer replies are cut one byte
// short of it, so the text always ends in a NUL.
inline constexpr uint32_t k_lan_reply_text_size = 2048;
// Broadcast datagrams of this size or less are not replies: the phones' own
// search orders (90 bytes) arrive on the same port and are dropped this way.
inline constexpr uint32_t k_lan_max_ignored_bytes = 100;

// Length of one resend second. Only tests change it, so that periods pass
// without waiting real seconds; returns the previous length.
std::chrono::milliseconds lan_search_set_second_length(std::chrono::milliseconds length);
std::chrono::milliseconds lan_search_second_length();

// The timer takes signed 32-bit milliseconds: longer periods are clamped to
// the longest wait it can express instead of wrapping to a short or negative
// one.
int lan_search_period_ms(uint32_t seconds);
