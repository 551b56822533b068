#pragma once
// Reading a camera's answer into a result record. Answers are not
// authenticated: whoever is on the network can send one, so the record is
// display data only, and every field is cut to fit its width.

#include <cstddef>
#include <cstdint>

#include "utility/lan_search_records.h"

// Reads the direct children of the text's root element (any name) into rec,
// which the caller zeroed. Absent text elements leave their fields alone,
// absent numbers give their defaults (Update 10, the others 0); a text that
// is not XML leaves every field zero. Answers 0: every cut is bounded, so
// nothing in the text can make the reader fail.
int lan_parse_reply(const char* text, _DEVICE_SEARCH_RES_INL* rec);

// A Url of scheme, two slashes, address, colon, port: the port after the
// last ':' (low 16 bits) when the text holds a '/' too, and the address from
// two bytes past the first '/' up to that ':' (or the end of the text), cut
// to the 31 bytes the field holds. Nothing is written past the text's end.
void lan_parse_url(const char* text, std::size_t length, uint16_t* port, char (&ip)[32]);

// One received datagram: cut to a 2048-byte text, trailing whitespace
// dropped, read with lan_parse_reply into rec (zeroed by the caller); when
// that answers 0 the sender address (may be null) goes into sender_ip.
// Returns the reader's answer.
int lan_read_datagram(const void* data, std::size_t bytes, const char* sender,
                      _DEVICE_SEARCH_RES_INL* rec);
