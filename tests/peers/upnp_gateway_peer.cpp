// Simulated UPnP Internet gateway device, written from the UPnP IGD protocol
// alone: a device description and the WANIPConnection control actions over
// HTTP on loopback, and with --ssdp an answer to SSDP searches on
// 239.255.255.250:1900. Only for a network namespace the test made itself:
// it answers searches from anyone who can reach it.
//
//   upnp_gateway_peer [--log FILE] [--ssdp] [--conflicts N]
//                     [--external-ip A]
//
// The first N AddPortMapping requests are answered with error 718
// (ConflictInMappingEntry). A line "forget" on standard input drops every
// mapping, as a gateway that restarted would; the end of standard input ends
// the gateway. Logged lines:
//   "ssdp search st=...", "http GET /rootDesc.xml",
//   "soap action=AddPortMapping ext=E in=I client=C proto=P result=R",
//   "soap action=GetSpecificPortMappingEntry ext=E result=R", ...
// The first line on standard output is the HTTP port.

#include <arpa/inet.h>

#include <atomic>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "common/login_wire.h"

namespace {

// serve_ssdp binds UDP on this port for any local address and joins this multicast group, so only
// searches sent to the group or to the port reach it.
constexpr uint16_t k_ssdp_port = 1900;
const char k_ssdp_group[] = "239.255.255.250";
// Written into the device description and into the u: namespace of every SOAP response, so a
// client that takes the service type from the description finds the same type in replies.
const char k_service[] = "urn:schemas-upnp-org:service:WANIPConnection:1";
// Longest request this gateway reads.
constexpr size_t k_max_request = 64 * 1024;

// Filled once by parse before any thread starts, and only read after that.
struct options_t {
    const char* log = nullptr;
    bool ssdp = false;
    // Copied into g_conflicts_left in main; it comes from atoi, so text that is not a number gives
    // 0 conflicts.
    int conflicts = 0;
    // Returned by GetExternalIPAddress unless --external-ip replaces it.
    std::string external_ip = "203.0.113.77";
};

options_t g_opt;
login_wire::log_t g_log;
// Set by listen_loopback in main before the SSDP thread starts, which writes it into every
// LOCATION it sends.
uint16_t g_http_port = 0;
// Guards g_mappings and g_conflicts_left, which every HTTP thread and the command reader share;
// control holds it for a whole request.
std::mutex g_lock;
std::map<std::string, std::string> g_mappings;  // "ext/proto" -> "client:port"
// Counts down once per AddPortMapping; while it is above zero the request is refused with 718 and
// nothing is stored.
int g_conflicts_left = 0;

// Served at /rootDesc.xml: the gateway device holds a WAN device, which holds a WAN connection
// device, and only that innermost one lists k_service with control URL /ctl/IPConn. serve_http
// routes every non-GET request to control by its action name, not by path, so the URLs listed here
// are never matched against requests.
std::string description() {
    return std::string(
               "<?xml version=\"1.0\"?>\r\n"
               "<root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
               "<specVersion><major>1</major><minor>0</minor></specVersion><device>"
               "<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
               "<friendlyName>test gateway</friendlyName><UDN>uuid:test-gateway-0001</UDN>"
               "<deviceList><device>"
               "<deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>"
               "<UDN>uuid:test-gateway-0002</UDN><serviceList><service>"
               "<serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>"
               "<serviceId>urn:upnp-org:serviceId:WANCommonIFC1</serviceId>"
               "<controlURL>/ctl/CmnIfCfg</controlURL><eventSubURL>/evt/CmnIfCfg</eventSubURL>"
               "<SCPDURL>/WANCfg.xml</SCPDURL></service></serviceList>"
               "<deviceList><device>"
               "<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>"
               "<UDN>uuid:test-gateway-0003</UDN><serviceList><service>"
               "<serviceType>") +
           k_service +
           "</serviceType><serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId>"
           "<controlURL>/ctl/IPConn</controlURL><eventSubURL>/evt/IPConn</eventSubURL>"
           "<SCPDURL>/WANIPCn.xml</SCPDURL></service></serviceList>"
           "</device></deviceList></device></deviceList></device></root>\r\n";
}

// Any code other than 200 or 404 gets the 500 reason phrase, which covers every SOAP fault.
// Connection: close matches serve_http closing the socket after one reply.
std::string http_reply(int code, const std::string& body) {
    const char* reason = code == 200 ? "OK" : code == 404 ? "Not Found" : "Internal Server Error";
    return "HTTP/1.1 " + std::to_string(code) + " " + reason +
           "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nConnection: close\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string envelope(const std::string& inner) {
    return "<?xml version=\"1.0\"?>\r\n<s:Envelope "
           "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>" +
           inner + "</s:Body></s:Envelope>\r\n";
}

// args is inner XML already built by the caller, and is empty for actions that return nothing.
std::string soap_ok(const std::string& action, const std::string& args) {
    return http_reply(200, envelope("<u:" + action + "Response xmlns:u=\"" + k_service + "\">" +
                                    args + "</u:" + action + "Response>"));
}

// Sent as HTTP 500 with the UPnP code and text in the fault detail; for example, a missing mapping
// gives soap_error(714, "NoSuchEntryInArray").
std::string soap_error(int code, const char* text) {
    return http_reply(
        500, envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring>"
                      "<detail><UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
                      std::to_string(code) + "</errorCode><errorDescription>" + text +
                      "</errorDescription></UPnPError></detail></s:Fault>"));
}

std::string arg(const std::string& body, const char* name) {
    return login_wire::xml_field(body, name);
}

// The external port and protocol are read before the action is known, because three actions use
// the same key.
std::string control(const std::string& action, const std::string& body) {
    std::lock_guard<std::mutex> hold(g_lock);
    const std::string ext = arg(body, "NewExternalPort");
    const std::string proto = arg(body, "NewProtocol");
    // For example, NewExternalPort 4000 and NewProtocol UDP give "4000/UDP"; missing fields still
    // make a key, such as "/".
    const std::string key = ext + "/" + proto;
    if (action == "GetStatusInfo") {
        g_log.line("soap action=%s", action.c_str());
        return soap_ok(action,
                       "<NewConnectionStatus>Connected</NewConnectionStatus>"
                       "<NewLastConnectionError>ERROR_NONE</NewLastConnectionError>"
                       "<NewUptime>1000</NewUptime>");
    }
    if (action == "GetExternalIPAddress") {
        g_log.line("soap action=%s", action.c_str());
        return soap_ok(action,
                       "<NewExternalIPAddress>" + g_opt.external_ip + "</NewExternalIPAddress>");
    }
    if (action == "AddPortMapping") {
        const std::string in = arg(body, "NewInternalPort");
        const std::string client = arg(body, "NewInternalClient");
        int result = 0;
        // With --conflicts 2, the first two calls log result=718 and get the fault, and the third
        // stores the mapping. An existing key is overwritten, not refused.
        if (g_conflicts_left > 0) {
            --g_conflicts_left;
            result = 718;
        } else {
            g_mappings[key] = client + ":" + in;
        }
        // The lease is logged but not stored; GetSpecificPortMappingEntry reports 0 whatever was
        // asked for.
        g_log.line("soap action=%s ext=%s in=%s client=%s proto=%s lease=%s result=%d",
                   action.c_str(), ext.c_str(), in.c_str(), client.c_str(), proto.c_str(),
                   arg(body, "NewLeaseDuration").c_str(), result);
        return result ? soap_error(718, "ConflictInMappingEntry") : soap_ok(action, "");
    }
    // Both actions look up the same key, and a missing key gives 714 for either.
    if (action == "GetSpecificPortMappingEntry" || action == "DeletePortMapping") {
        const auto it = g_mappings.find(key);
        const int result = it == g_mappings.end() ? 714 : 0;
        g_log.line("soap action=%s ext=%s proto=%s result=%d", action.c_str(), ext.c_str(),
                   proto.c_str(), result);
        if (result) return soap_error(714, "NoSuchEntryInArray");
        const std::string value = it->second;
        if (action == "DeletePortMapping") {
            g_mappings.erase(it);
            return soap_ok(action, "");
        }
        const size_t colon = value.find(':');
        return soap_ok(action, "<NewInternalPort>" + value.substr(colon + 1) +
                                   "</NewInternalPort><NewInternalClient>" +
                                   value.substr(0, colon) +
                                   "</NewInternalClient><NewEnabled>1</NewEnabled>"
                                   "<NewPortMappingDescription>test</NewPortMappingDescription>"
                                   "<NewLeaseDuration>0</NewLeaseDuration>");
    }
    // Reached by every other name, including the empty one serve_http passes when the head has no
    // '#'.
    g_log.line("soap action=%s unknown", action.c_str());
    return soap_error(401, "Invalid Action");
}

// Reads one request: head, then as many body bytes as Content-Length says.
bool read_request(int fd, std::string& head, std::string& body) {
    std::string data;
    char buf[2048];
    size_t end = std::string::npos;
    // The size check comes before each append, so the head can grow past k_max_request by less
    // than one buffer before the read is refused.
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0 || data.size() > k_max_request) return false;
        data.append(buf, static_cast<size_t>(n));
    }
    head = data.substr(0, end);
    // Bytes that arrived after the blank line already belong to the body and count toward
    // Content-Length.
    body = data.substr(end + 4);
    size_t length = 0;
    // Only these three spellings are matched, and the last one found wins. With none, length stays
    // 0 and the body is whatever arrived with the head.
    for (const char* name : {"Content-Length:", "CONTENT-LENGTH:", "content-length:"}) {
        const size_t at = head.find(name);
        if (at != std::string::npos)
            length = std::strtoul(head.c_str() + at + std::strlen(name), nullptr, 10);
    }
    // An oversized length ends the request before any further read; bytes beyond length are kept
    // in body.
    if (length > k_max_request) return false;
    while (body.size() < length) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        body.append(buf, static_cast<size_t>(n));
    }
    return true;
}

// One thread per connection: one request, one reply, then the socket is closed, even when the
// request could not be read.
void serve_http(int fd) {
    std::string head, body;
    if (read_request(fd, head, body)) {
        std::string reply;
        if (head.rfind("GET ", 0) == 0) {
            // The path is the text between "GET " and the next space: "GET /rootDesc.xml HTTP/1.1"
            // gives "/rootDesc.xml", the only path that returns 200.
            const std::string path = head.substr(4, head.find(' ', 4) - 4);
            g_log.line("http GET %s", path.c_str());
            reply = path == "/rootDesc.xml" ? http_reply(200, description()) : http_reply(404, "");
        } else {
            // The action is the text after the first '#' up to the next '"'. For example,
            // SOAPAction "urn:...:WANIPConnection:1#AddPortMapping" gives AddPortMapping; the
            // service part before '#' is not compared.
            const size_t hash = head.find('#');
            const size_t stop = head.find('"', hash);
            const std::string action =
                hash == std::string::npos ? "" : head.substr(hash + 1, stop - hash - 1);
            reply = control(action, body);
        }
        login_wire::write_all(fd, reply.data(), reply.size());
    }
    ::close(fd);
}

// Runs on a detached thread for the life of the process and answers each M-SEARCH with a unicast
// reply to its sender. If bind or joining the group fails, it logs "ssdp unavailable" and returns,
// and HTTP keeps running.
void serve_ssdp() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    // Set before bind, so that it applies to that bind.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(k_ssdp_port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ip_mreq group{};
    inet_pton(AF_INET, k_ssdp_group, &group.imr_multiaddr);
    // Joins on the loopback interface, which matches the loopback HTTP address sent in LOCATION.
    group.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0) {
        g_log.line("ssdp unavailable");
        return;
    }
    char buf[2048];
    for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n =
            ::recvfrom(fd, buf, sizeof buf - 1, 0, reinterpret_cast<sockaddr*>(&from), &len);
        // Receive errors and empty datagrams are skipped rather than ending the loop.
        if (n <= 0) continue;
        const std::string request(buf, static_cast<size_t>(n));
        if (request.rfind("M-SEARCH", 0) != 0) continue;
        // ST is found only in these two spellings at the start of a line. Its value runs to the
        // next carriage return with leading spaces removed: "\r\nST: ssdp:all\r\n" gives
        // "ssdp:all". Without ST, st is empty and a reply still goes out.
        size_t at = request.find("\nST:");
        if (at == std::string::npos) at = request.find("\nst:");
        std::string st =
            at == std::string::npos ? "" : request.substr(at + 4, request.find('\r', at) - at - 4);
        while (!st.empty() && st[0] == ' ') st.erase(0, 1);
        g_log.line("ssdp search st=%s", st.c_str());
        // The requested ST is echoed into both ST and USN, so this gateway answers whatever target
        // was searched for.
        const std::string reply = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: " + st +
                                  "\r\nUSN: uuid:test-gateway-0001::" + st +
                                  "\r\nEXT:\r\nSERVER: test/1.0 UPnP/1.1\r\nLOCATION: "
                                  "http://127.0.0.1:" +
                                  std::to_string(g_http_port) + "/rootDesc.xml\r\n\r\n";
        ::sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
}

// "forget" takes g_lock like control does, so it never clears mappings in the middle of a SOAP
// action; other lines are ignored.
void read_commands() {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "forget") {
            std::lock_guard<std::mutex> hold(g_lock);
            g_mappings.clear();
            g_log.line("forgot every mapping");
        }
    }
    // The test that started us is gone: a gateway left behind would answer
    // nobody, so end with it.
    std::exit(0);
}

// value() is called only for options that take an argument; for any name not listed, the lambda
// does nothing.
void parse(int argc, char** argv) {
    login_wire::each_option(argc, argv, [](const std::string& a, auto value) {
        if (a == "--log")
            g_opt.log = value();
        else if (a == "--ssdp")
            g_opt.ssdp = true;
        else if (a == "--conflicts")
            g_opt.conflicts = std::atoi(value());
        else if (a == "--external-ip")
            g_opt.external_ip = value();
    });
}

}  // namespace

// Order matters: the conflict count is set before any thread can reach control, and g_http_port is
// known before the SSDP thread and announce_port use it.
int main(int argc, char** argv) {
    parse(argc, argv);
    g_log.open(g_opt.log);
    g_conflicts_left = g_opt.conflicts;
    const int listener = login_wire::listen_loopback(0, login_wire::k_backlog, &g_http_port);
    if (listener < 0) {
        std::perror("listen");
        return 1;
    }
    if (g_opt.ssdp) std::thread(serve_ssdp).detach();
    std::thread(read_commands).detach();
    login_wire::announce_port(g_http_port);
    // Failed accepts are retried and the loop never returns, so the process ends through
    // read_commands or a signal.
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        std::thread(serve_http, fd).detach();
    }
}
