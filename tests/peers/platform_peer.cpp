// Simulated platform web service for the client's tests: an HTTP/1.1 server
// on loopback answering the client endpoints ("/Service/Clientex.asmx",
// "/Service/Manage.asmx") on one port and the token endpoint
// ("/TokenService.asmx") on a second, from a JSON fixture of users,
// administrators, groups, devices, relay settings, alarms, notices and shared
// devices. It checks the path, SOAPAction, operation element, request
// elements (names, order, value forms) and Content-Length of every request,
// logs every request's bytes, and plays scripted faults. The operation
// "Echo" answers with the request's own body.
//
//   platform_peer [--port N] [--token-port N] [--token-address A] [--log FILE]
//                 [--fixture FILE]
//
// Ports of 0 (the default) are chosen by the system. Both ports listen on
// 127.0.0.1; --token-address puts the token port on another loopback address
// (such as 127.0.0.2), a host of its own as the client sees it. The first line on
// stdout is "<port> <token port>".
//
// Pictures: "GET /pictures/<name>.png" on the main port answers a PNG drawn
// from the name (not logged, not counted). Alarm and patrol records without
// an ImageUrl get "/pictures/alarm-<ID>.png" or "/pictures/patrol-<ID>.png",
// and a path is answered as an address on the address and port the client
// reached.
//
// Log, per request: "== <seq> conn=<id> port=<main|token> op=<op>
// check=<ok|reason> bytes=<n>", a line feed, the n bytes, a line feed.
//
// Control: "POST /control" on the main port with one command as its body
// (not logged); the reply body is "ok[ ...]" or "error <why>":
//   fixture <json>                 replace the state
//   fixture-file <path>
//   devices <json array>           replace the device list; sessions stay
//   remove-group <id>              delete that group (its devices stay, in no
//                                  group); sessions stay
//   time <text>                    the GetTime answer
//   pretty on|off                  indent reply XML
//   generate <groups> <devices> <channels per device>
//   keep-lists on|off              answer the group and device lists as first
//                                  built until the data changes
//   answer-delay <ms>              answer every web-service request that much
//                                  later (0: at once); scripts still apply
//   forget-sessions                end every session and keep the data, as a
//                                  restarted platform does
//   device-name <sn>               "ok <name>" of the account's device with
//                                  that serial number
//   script <op|*> <action> [args]  one-shot behaviour for the next request
//                                  of that operation (actions below)
//   clear-scripts
//   count                          "ok <requests logged>"
//   token-port                     "ok <token port>"
//   connections                    "ok <client connections accepted>"
//   close-all                      close every client connection
// Script actions: fault <message>, faulttext <escaped reason>,
// status <code> <reason>, close, silence, delay <ms>, split <bytes> <ms>,
// trickle <ms>, nul <body offset>, noblank, nolength, cut <body bytes>
// (the answer's first body bytes under its full Content-Length, then the
// connection closes), nolengthsplit <bytes> <ms> (the answer without a
// Content-Length line in writes of that size, then the connection closes),
// nolengthcut <body bytes> (the same, its body cut after that many bytes),
// closeafter (the answer with "Connection: close", then
// the connection closes), raw <escaped bytes>, rawclose <escaped bytes>,
// rawsplit <bytes> <ms> <escaped bytes>, bulk <bytes>, result <escaped result
// content>, body <escaped body>. delay, split, trickle, nul, nolength, nolengthsplit,
// nolengthcut, cut and closeafter reshape the platform's own answer; the others replace it, and
// the request is not carried out. Escapes: \r \n \t \0 \s \\ \xHH.

#include <arpa/inet.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "common/parent_death.h"
#include "common/platform_server.h"

int main(int argc, char** argv) {
    // A test that crashes must not leave its platform behind: the signal
    // ends this process as soon as the thread that started it is gone, and
    // the watch at the end covers a starter that went before the request.
    const pid_t parent = parent_death::starter();
    if (!parent_death::end_with_parent()) return 1;
    uint16_t port = 0, token_port = 0;
    std::string log_path, fixture_path;
    uint32_t token_address = INADDR_LOOPBACK;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        const std::string v = argv[i + 1];
        if (k == "--port")
            port = static_cast<uint16_t>(std::stoi(v));
        else if (k == "--token-port")
            token_port = static_cast<uint16_t>(std::stoi(v));
        else if (k == "--log")
            log_path = v;
        else if (k == "--fixture")
            fixture_path = v;
        else if (k == "--token-address") {
            in_addr a{};
            // Loopback only: the tests send nothing off this machine.
            if (::inet_pton(AF_INET, v.c_str(), &a) != 1 || (ntohl(a.s_addr) >> 24) != 127) {
                std::fprintf(stderr, "platform_peer: --token-address needs a loopback address\n");
                return 2;
            }
            token_address = ntohl(a.s_addr);
        }
    }
    FILE* log = log_path.empty() ? stderr : std::fopen(log_path.c_str(), "wb");
    if (!log) {
        std::perror("platform_peer: log");
        return 2;
    }
    platform::peer_t peer(log);
    if (!fixture_path.empty()) {
        const std::string answer = peer.control("fixture-file " + fixture_path);
        if (answer != "ok") {
            std::fprintf(stderr, "platform_peer: %s\n", answer.c_str());
            return 2;
        }
    }
    uint16_t bound_main = 0;
    const int main_fd = platform::listen_on(port, bound_main);
    const int token_fd = platform::listen_on(token_port, peer.token_port, token_address);
    std::printf("%u %u\n", bound_main, peer.token_port);
    std::fflush(stdout);
    std::thread(platform::accept_loop, main_fd, std::ref(peer), false).detach();
    std::thread(platform::accept_loop, token_fd, std::ref(peer), true).detach();
    while (parent_death::starter_alive(parent))
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return 0;
}
