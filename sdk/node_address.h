#pragma once
// A device address of the tree: "host:port", optionally behind a scheme
// ("scheme://host:port"). The host is everything up to the last ':', so a
// host that itself holds colons keeps them.

#include <cstdint>
#include <string>

struct node_address_t {
    std::string host;  // may be empty
    uint16_t port = 0;
};

// False for a text that is not of that form: no ':', or a port that is not
// a decimal number from 1 to 65535.
bool node_address_parse(const char* text, node_address_t* out);
