/*
 * Strips any leading scheme, then splits at the last colon, and accepts the port only as one to
 * five decimal digits worth 1 to 65535.
 */
#include "sdk/node_address.h"

namespace {

constexpr unsigned long k_max_port = 65535;
constexpr std::size_t k_max_port_digits = 5;

}  // namespace

bool node_address_parse(const char* text, node_address_t* out) {
    if (!text || !out) return false;
    std::string rest(text);
    const std::size_t scheme = rest.find("://");
    if (scheme != std::string::npos) rest.erase(0, scheme + 3);
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string::npos) return false;
    const std::string port = rest.substr(colon + 1);
    if (port.empty() || port.size() > k_max_port_digits ||
        port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long value = std::stoul(port);
    if (value < 1 || value > k_max_port) return false;
    out->host = rest.substr(0, colon);
    out->port = static_cast<uint16_t>(value);
    return true;
}
