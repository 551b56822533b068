// Simulated camera for the device protocol. Runs the login exchange on every
// connection (unless told not to), then speaks protocol version 1 or 2:
// answers heartbeats, device information and the other requests, streams live
// video (frames cut from an H.264 Annex-B file, or filler bytes) and live
// audio (G.711-sized frames), answers the alarm-area query and the record
// search from its recording list, plays those recordings back with pause,
// resume, stop and end of file, and misbehaves on demand. Every message it
// receives is logged with its header and body, so tests can assert codes,
// serials, bodies and the trailing NUL, and what talk, pan-tilt-zoom and
// arming sent. It only ever sees test credentials and never logs them.
//
//   device_peer [--log FILE] [--port N] [--proto 1|2]
//               [--login accept|refuse|silent|none] [--refuse-status N]
//               [--user U --password P | --token T]
//               [--heartbeat answer|silent|N]      N: answer with status N
//               [--status CODE=N]...               reply status for CODE
//               [--empty-reply CODE]...            reply to CODE without a body
//               [--hold CODE]...                   keep replies to CODE until "release"
//               [--drop CODE]...                   never answer CODE
//               [--on CODE=ACTION]...              ACTION instead of the reply
//               [--video-file PATH]                H.264 Annex-B; frames cycle through it
//               [--frames N] [--frame-bytes B]     frames sent by itself after each
//                                                  0x0101 (N -1: until stopped);
//                                                  B: filler frames without a file
//               [--fps F]                          the stream paced at F frames a
//                                                  second, every frame stamped with
//                                                  the real time (else as fast as it
//                                                  can, 40 ms apart on a counter)
//               [--recording NAME:SECONDS:FRAMES]...  the recordings it keeps
//               [--record-skip K]...               leave FileInfoK out of the search reply
//               [--devinfo-status N] [--devinfo-body TEXT]
//
// ACTION and standard-input lines (acting on the newest connection): close,
// midbody (a header announcing 64 bytes, 10 of them, then close), badbit24,
// badlength, unmatched (a reply nobody asked for), request [serial] (a
// device-initiated 0x0401), reply0706, release (the oldest kept reply),
// heartbeat answer|silent|N. Standard input only: video N (N frames to every
// open video stream), video-short (a frame body shorter than a media head),
// video-empty, audio N [BYTES], playback N (the next N frames of every
// playback that is not paused; the end of the file follows the last),
// requests N [BYTES] (N device-initiated 0x0401 with serials of their own and
// BYTES of body each, in one burst), silent on|off (a hung connection: it
// answers no message, heartbeats included, until "silent off"; the camera's
// other and later connections answer as usual).
// With --login none the connection speaks the protocol at once. The first
// line on standard output is the bound port. The peer ends with the process
// that started it.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/device_protocol.h"
#include "common/login_wire.h"
#include "common/parent_death.h"

namespace {

using device_wire::header_t;

struct recording_t {
    std::string name;
    long seconds = 0;
    long frames = 0;
};

struct options_t {
    uint16_t port = 0;
    const char* log = nullptr;
    int proto = 2;
    std::string login = "accept";
    uint32_t refuse_status = 1;
    std::string user, password, token;
    bool check_digest = false;
    std::map<uint32_t, uint32_t> status;
    std::set<uint32_t> hold, drop;
    std::map<uint32_t, std::string> on;
    std::set<uint32_t> empty_reply;
    long frames = 0;
    long fps = 0;
    uint32_t frame_bytes = 1024;
    std::string video_file;
    std::vector<recording_t> recordings;
    std::set<long> record_skip;
    std::string area_body =
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Message><Sn>SIM0001</Sn>"
        "<DevName>Sim Camera</DevName><AreaStarted>1</AreaStarted>"
        "<Area AreaID=\"1\" AreaName=\"hall\" Emergency=\"0\" SensorNum=\"2\" Channel=\"0\">"
        "<Sensor SensorID=\"11\" SensorType=\"1\" /><Sensor SensorID=\"12\" SensorType=\"2\" />"
        "</Area><Zone><Area AreaID=\"2\" AreaName=\"yard\" SensorNum=\"3\">"
        "<Sensor SensorID=\"21\" SensorType=\"1\" /><Sensor SensorID=\"22\" SensorType=\"1\" />"
        "</Area></Zone></Message>";
    uint32_t devinfo_status = 0;
    std::string devinfo_body =
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Message><DevName>Sim Camera</DevName>"
        "<DevType>IPC</DevType><SN>SIM0001</SN><TotalChannel>2</TotalChannel>"
        "<AlarmInCount>1</AlarmInCount><AlarmOutCount>1</AlarmOutCount><Sensor>0</Sensor>"
        "<AudioMix>0</AudioMix>"
        "<Channel0><Video Support=\"1\" Name=\"front\" /><Audio Support=\"1\" Type=\"1\" "
        "Sample=\"8000\" AudioChannel=\"1\" /><Talk Support=\"1\" /><Ptz Support=\"0\" />"
        "<Channel Name=\"door\" /></Channel0>"
        "<Channel1><Video Support=\"1\" Name=\"back\" /><Audio Support=\"1\" Type=\"1\" "
        "Sample=\"8000\" AudioChannel=\"1\" /><Talk Support=\"1\" /><Ptz Support=\"0\" />"
        "<Channel Name=\"yard\" /></Channel1></Message>";
};

// G.711 at 8 kHz, 20 ms: the frame a camera sends unless told otherwise.
constexpr uint32_t k_audio_bytes = 160;

options_t g_opt;
device_wire::log_t g_log;
// The video frames of the stream, cut from the file once.
std::vector<device_wire::access_unit> g_video;
// answer, silent, or a status to answer with.
std::mutex g_heartbeat_lock;
std::string g_heartbeat = "answer";
// Serials of the device-initiated request bursts, apart from the ones the
// test names.
std::atomic<uint32_t> g_burst_serial{100000};

struct conn_t {
    int fd = -1;
    int id = 0;
    int version = 2;
    std::mutex write_lock;
    std::atomic<bool> streaming{false};
    std::atomic<bool> closed{false};
    // Hung: reads every message and answers none.
    std::atomic<bool> silent{false};

    // Open streams by serial (always 0 in version 1).
    struct playback_t {
        std::size_t recording = 0;
        long next = 0;
        bool paused = false;
        bool ended = false;
    };
    std::mutex streams_lock;
    std::set<uint32_t> video;
    std::set<uint32_t> audio;
    std::map<uint32_t, playback_t> playbacks;
    std::atomic<uint64_t> video_sent{0};

    bool send(const header_t& h, const std::string& body, bool log = true) {
        std::string bytes = device_wire::encode(h, version) + body;
        std::lock_guard<std::mutex> g(write_lock);
        if (log)
            g_log.line("sent conn=%d cmd=0x%08x len=%u status=%u serial=%u", id, h.command,
                       h.length, h.status, h.serial);
        return device_wire::write_all(fd, bytes.data(), bytes.size());
    }
    bool send_raw(const std::string& bytes) {
        std::lock_guard<std::mutex> g(write_lock);
        return device_wire::write_all(fd, bytes.data(), bytes.size());
    }
    // Ends the connection from any thread; the serving thread closes it.
    void shut() {
        closed = true;
        streaming = false;
        std::lock_guard<std::mutex> g(write_lock);
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }
};

struct held_t {
    std::shared_ptr<conn_t> conn;
    header_t header;
    std::string body;
};

std::mutex g_conns_lock;
std::shared_ptr<conn_t> g_newest;
std::deque<held_t> g_held;
std::atomic<int> g_connections{0};

uint32_t parse_number(const std::string& text) {
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 0));
}

// "CODE=VALUE"
std::pair<uint32_t, std::string> split_pair(const std::string& text) {
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos) return {parse_number(text), ""};
    return {parse_number(text.substr(0, eq)), text.substr(eq + 1)};
}

header_t reply_header(const header_t& request, uint32_t status, std::size_t body_length) {
    return header_t{(request.command & 0xFFFF) | device_wire::k_reply_bit,
                    static_cast<uint32_t>(body_length), status, request.serial};
}

bool do_action(const std::shared_ptr<conn_t>& c, const std::string& action, uint32_t serial) {
    g_log.line("action conn=%d %s", c->id, action.c_str());
    if (action == "close") {
        c->shut();
        return false;
    }
    if (action == "midbody") {
        header_t h{0x80000401, 64, 0, serial};
        c->send_raw(device_wire::encode(h, c->version) + std::string(10, 'm'));
        c->shut();
        return false;
    }
    if (action == "badbit24") {
        header_t h{0x01000401 | device_wire::k_reply_bit, 0, 0, serial};
        // Bytes behind the bad header: a client that goes on reading would
        // take them as a message.
        c->send_raw(device_wire::encode(h, c->version) +
                    device_wire::encode(header_t{0x80000401, 0, 0, serial}, c->version));
        return true;
    }
    if (action == "badlength") {
        header_t h{0x80000401, 0x1000001, 0, serial};
        c->send_raw(device_wire::encode(h, c->version));
        return true;
    }
    if (action == "unmatched") {
        c->send(header_t{0x80000999, 0, 0, 0xFFFF0}, "");
        return true;
    }
    if (action.rfind("request", 0) == 0) {
        uint32_t s = 7777;
        if (action.size() > 8) s = parse_number(action.substr(8));
        c->send(header_t{0x0401, 0, 0, s}, "");
        return true;
    }
    if (action == "silent on" || action == "silent off") {
        c->silent = action == "silent on";
        return true;
    }
    if (action.rfind("heartbeat", 0) == 0) {
        std::lock_guard<std::mutex> g(g_heartbeat_lock);
        g_heartbeat = action.size() > 10 ? action.substr(10) : "answer";
        return true;
    }
    return true;
}

// One frame message of a stream: the media head in front (version 2) or the
// frame type in the status word (version 1).
bool send_frame(const std::shared_ptr<conn_t>& c, uint32_t code, uint32_t serial, uint16_t source,
                uint16_t stream_type, uint16_t frame_type, const std::string& media) {
    static std::atomic<uint64_t> clock_ms{1000};
    static const auto started = std::chrono::steady_clock::now();
    const uint64_t time =
        g_opt.fps > 0
            ? 1000 + static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - started)
                                               .count())
            : clock_ms.fetch_add(40);
    if (c->version == 2) {
        const std::string body =
            device_wire::media_head(0, source, stream_type, frame_type, time) + media;
        return c->send(header_t{code, static_cast<uint32_t>(body.size()), 0, serial}, body, false);
    }
    return c->send(header_t{code, static_cast<uint32_t>(media.size()), frame_type, 0}, media,
                   false);
}

// The next frame of the video: an access unit of the file, or filler.
bool send_video_frame(const std::shared_ptr<conn_t>& c, uint32_t serial) {
    const uint64_t n = c->video_sent++;
    if (!g_video.empty()) {
        const device_wire::access_unit& unit = g_video[n % g_video.size()];
        return send_frame(c, 0x0102, serial, 1, 0, unit.key ? 1 : 0, unit.bytes);
    }
    const uint32_t bytes = g_opt.frame_bytes;
    const std::string media(c->version == 2 && bytes >= 16 ? bytes - 16 : bytes, 'v');
    return send_frame(c, 0x0102, serial, 1, 0, n == 0 ? 1 : 0, media);
}

bool send_audio_frame(const std::shared_ptr<conn_t>& c, uint32_t serial, uint32_t bytes) {
    // G.711 silence.
    return send_frame(c, 0x0202, serial, 4, 0, 5, std::string(bytes, '\xd5'));
}

void stream(std::shared_ptr<conn_t> c, uint32_t serial) {
    long sent = 0;
    // Filler frames are all alike: the message is made once, so the camera
    // outruns the client it measures.
    std::string filler;
    if (g_video.empty()) {
        const uint32_t bytes = g_opt.frame_bytes;
        std::string body(bytes, 'v');
        if (c->version == 2 && bytes >= 16)
            body.replace(0, 16, device_wire::media_head(0, 1, 0, 1, 0));
        filler = device_wire::encode(header_t{0x0102, bytes, c->version == 1 ? 1u : 0u, serial},
                                     c->version) +
                 body;
    }
    auto next = std::chrono::steady_clock::now();
    while (c->streaming && (g_opt.frames < 0 || sent < g_opt.frames)) {
        if (!(filler.empty() ? send_video_frame(c, serial) : c->send_raw(filler))) break;
        ++sent;
        if (g_opt.fps > 0) {
            next += std::chrono::microseconds(1'000'000 / g_opt.fps);
            std::this_thread::sleep_until(next);
        }
    }
    g_log.line("stream-end conn=%d frames=%ld", c->id, sent);
}

std::string open_reply_body() {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Message><Channel>0</Channel><Video "
           "Encoding=\"1\" ImageWidth=\"640\" ImageHeight=\"480\" Fps=\"25\" GopSize=\"50\" "
           "/></Message>";
}

std::string audio_reply_body(const std::string& request) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Message><Channel>" +
           device_wire::xml_field(request, "Channel") +
           "</Channel><Audio Type=\"1\" Sample=\"8000\" AudioChannel=\"1\" /></Message>";
}

std::string record_query_body() {
    const long total = static_cast<long>(g_opt.recordings.size());
    std::string out =
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Message><Channel>0</Channel>"
        "<TotalCount>" +
        std::to_string(total) + "</TotalCount><MonReasult>ok</MonReasult>";
    for (std::size_t i = 0; i < g_opt.recordings.size(); ++i) {
        const long k = static_cast<long>(i) + 1;
        if (g_opt.record_skip.count(k)) continue;
        out += "<FileInfo" + std::to_string(k) + " StartTime=\"2015-06-01 08:00:00\" " +
               "EndTime=\"2015-06-01 08:30:00\" FileName=\"" + g_opt.recordings[i].name +
               "\" RecordType=\"1\" />";
    }
    return out + "</Message>";
}

std::string playback_reply_body(const recording_t& r) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Message><Video Format=\"1\" "
           "Fps=\"25\" Weight=\"704\" Height=\"576\" /><Audio Format=\"2\" Channel=\"1\" "
           "Sample=\"8000\" /><ContinuousTime>" +
           std::to_string(r.seconds) + "</ContinuousTime><Basetime>0</Basetime></Message>";
}

// The index of the recording a playback request names, or -1.
long find_recording(const std::string& request) {
    const std::string name = device_wire::xml_field(request, "FileName");
    for (std::size_t i = 0; i < g_opt.recordings.size(); ++i)
        if (g_opt.recordings[i].name == name) return static_cast<long>(i);
    return -1;
}

// The next n frames of every playback that is not paused; the end of the
// file follows the last frame.
void play(const std::shared_ptr<conn_t>& c, long n) {
    std::lock_guard<std::mutex> g(c->streams_lock);
    for (auto& [serial, p] : c->playbacks) {
        if (p.ended) continue;
        if (p.paused) {
            g_log.line("playback-held conn=%d serial=%u", c->id, serial);
            continue;
        }
        const recording_t& r = g_opt.recordings[p.recording];
        long sent = 0;
        for (; sent < n && p.next < r.frames; ++sent, ++p.next) {
            const device_wire::access_unit unit =
                g_video.empty() ? device_wire::access_unit{std::string(1000, 'p'), p.next == 0}
                                : g_video[static_cast<std::size_t>(p.next) % g_video.size()];
            send_frame(c, 0x0703, serial, 3, 1, unit.key ? 1 : 0, unit.bytes);
        }
        g_log.line("played conn=%d serial=%u frames=%ld", c->id, serial, sent);
        if (p.next >= r.frames) {
            p.ended = true;
            c->send(header_t{0x0704, 0, 0, serial}, "");
        }
    }
}

// Frames pushed on request to every open stream of a kind.
void push(const std::shared_ptr<conn_t>& c, const std::string& kind, long n, uint32_t bytes) {
    std::set<uint32_t> serials;
    {
        std::lock_guard<std::mutex> g(c->streams_lock);
        serials = kind == "audio" ? c->audio : c->video;
    }
    for (uint32_t serial : serials) {
        for (long i = 0; i < n; ++i) {
            if (kind == "audio")
                send_audio_frame(c, serial, bytes);
            else if (kind == "video")
                send_video_frame(c, serial);
            else if (kind == "video-short")
                c->send(header_t{0x0102, 10, c->version == 1 ? 1u : 0u, serial},
                        std::string(10, 's'), false);
            else if (kind == "video-empty")
                c->send(header_t{0x0102, 0, 0, serial}, "", false);
        }
        g_log.line("pushed conn=%d kind=%s serial=%u frames=%ld", c->id, kind.c_str(), serial, n);
    }
}

// Device-initiated requests, each with a serial of its own, written as one
// burst so that they reach the client faster than it can answer any of them.
void request_burst(const std::shared_ptr<conn_t>& c, long n, uint32_t bytes) {
    const std::string body(bytes, 'r');
    std::string burst;
    for (long i = 0; i < n; ++i)
        burst +=
            device_wire::encode(header_t{0x0401, bytes, 0, g_burst_serial++}, c->version) + body;
    const bool ok = c->send_raw(burst);
    g_log.line("requests conn=%d n=%ld bytes=%u ok=%d", c->id, n, bytes, ok ? 1 : 0);
}

// One received request; false ends the connection.
bool handle(const std::shared_ptr<conn_t>& c, const header_t& h, const std::string& body) {
    g_log.line("recv conn=%d cmd=0x%08x len=%u status=%u serial=%u body=%s", c->id, h.command,
               h.length, h.status, h.serial, device_wire::hex(body).c_str());
    if (h.command & device_wire::k_reply_bit) return true;  // an answer to our request
    if (c->silent) return true;
    const uint32_t code = h.command & 0xFFFF;
    auto on = g_opt.on.find(code);
    if (on != g_opt.on.end()) {
        if (on->second == "reply0706") {
            c->send(header_t{0x80000706, 0, 0, h.serial}, "");
            return true;
        }
        return do_action(c, on->second, h.serial);
    }
    if (g_opt.drop.count(code)) return true;

    uint32_t status = 0;
    auto st = g_opt.status.find(code);
    if (st != g_opt.status.end()) status = st->second;
    std::string reply;
    bool start_stream = false;
    switch (code) {
        case 0x0A01: {
            std::string mode;
            {
                std::lock_guard<std::mutex> g(g_heartbeat_lock);
                mode = g_heartbeat;
            }
            if (mode == "silent") return true;
            if (mode != "answer") status = parse_number(mode);
            break;
        }
        case 0x0101:
            reply = open_reply_body();
            if (status == 0) {
                std::lock_guard<std::mutex> g(c->streams_lock);
                c->video.insert(h.serial);
            }
            start_stream = status == 0 && g_opt.frames != 0;
            break;
        case 0x0103: {
            std::lock_guard<std::mutex> g(c->streams_lock);
            c->video.erase(h.serial);
            c->streaming = false;
            break;
        }
        case 0x0201:
            reply = audio_reply_body(body);
            if (status == 0) {
                std::lock_guard<std::mutex> g(c->streams_lock);
                c->audio.insert(h.serial);
            }
            break;
        case 0x0203: {
            std::lock_guard<std::mutex> g(c->streams_lock);
            c->audio.erase(h.serial);
            break;
        }
        case 0x0302:
            return true;  // talk audio has no reply
        case 0x0502:
            reply = g_opt.devinfo_body;
            status = g_opt.devinfo_status;
            break;
        case 0x0701:
            reply = record_query_body();
            break;
        case 0x0702: {
            const long index = find_recording(body);
            if (index < 0) {
                if (status == 0) status = 5;  // no such file
                break;
            }
            reply = playback_reply_body(g_opt.recordings[static_cast<std::size_t>(index)]);
            if (status == 0) {
                std::lock_guard<std::mutex> g(c->streams_lock);
                c->playbacks[h.serial] = conn_t::playback_t{static_cast<std::size_t>(index)};
            }
            break;
        }
        case 0x0705: {
            std::lock_guard<std::mutex> g(c->streams_lock);
            c->playbacks.erase(h.serial);
            break;
        }
        case 0x0707:
        case 0x0708: {
            std::lock_guard<std::mutex> g(c->streams_lock);
            auto p = c->playbacks.find(h.serial);
            if (p != c->playbacks.end()) p->second.paused = code == 0x0707;
            break;
        }
        case 0x1203:
            reply = g_opt.area_body;
            break;
        default:
            break;
    }
    if (g_opt.empty_reply.count(code)) reply.clear();
    const header_t out = reply_header(h, status, reply.size());
    if (g_opt.hold.count(code)) {
        std::lock_guard<std::mutex> g(g_conns_lock);
        g_held.push_back(held_t{c, out, reply});
        g_log.line("held conn=%d cmd=0x%08x serial=%u", c->id, out.command, out.serial);
        return true;
    }
    if (!c->send(out, reply)) return false;
    if (start_stream && !c->streaming.exchange(true)) std::thread(stream, c, h.serial).detach();
    return true;
}

void make_newest(const std::shared_ptr<conn_t>& c) {
    std::lock_guard<std::mutex> g(g_conns_lock);
    g_newest = c;
}

// The device login exchange; true when the connection is logged in.
bool login(const std::shared_ptr<conn_t>& c) {
    unsigned char raw[12];
    if (!device_wire::read_exact(c->fd, raw, sizeof(raw))) return false;
    const uint32_t command = device_wire::get_be32(raw);
    const uint32_t length = device_wire::get_be32(raw + 4);
    if (length > 4096) return false;
    std::string body(length, '\0');
    if (length && !device_wire::read_exact(c->fd, body.data(), length)) return false;
    const bool ok = !g_opt.check_digest ||
                    login_wire::digest_matches(body, g_opt.user, g_opt.password, g_opt.token);
    g_log.line("login conn=%d cmd=%u len=%u digest=%s sn=%s type=%s ver=%s", c->id, command, length,
               g_opt.check_digest ? (ok ? "ok" : "bad") : "unchecked",
               device_wire::xml_field(body, "Sn").c_str(),
               device_wire::xml_field(body, "Type").c_str(),
               device_wire::xml_field(body, "Ver").c_str());
    if (g_opt.login == "silent") {
        login_wire::drain(c->fd);
        return false;
    }
    if (g_opt.login == "refuse" || !ok) {
        // Logged first: a test reads the log as soon as its login has failed.
        g_log.line("login-refused conn=%d", c->id);
        c->send_raw(login_wire::frame(command, g_opt.refuse_status, "", 0));
        return false;
    }
    const std::string text =
        std::string("<Message><Ver>") + (g_opt.proto == 1 ? "1.0" : "2.0") + "</Ver></Message>";
    c->send_raw(login_wire::frame(command, 0, text, static_cast<uint32_t>(text.size())));
    make_newest(c);
    g_log.line("login-accepted conn=%d proto=%d", c->id, g_opt.proto);
    return true;
}

void serve(std::shared_ptr<conn_t> c) {
    // Newest before it is logged: a test that has seen the line acts on it.
    if (g_opt.login == "none") make_newest(c);
    g_log.line("accept conn=%d", c->id);
    bool ok = g_opt.login == "none" || login(c);
    if (ok) {
        header_t h;
        while (!c->closed && device_wire::read_header(c->fd, c->version, h)) {
            if (h.length > device_wire::k_max_body) break;
            std::string body(h.length, '\0');
            if (h.length && !device_wire::read_exact(c->fd, body.data(), h.length)) break;
            if (!handle(c, h, body)) break;
        }
    }
    c->streaming = false;
    g_log.line("eof conn=%d", c->id);
    std::lock_guard<std::mutex> g(c->write_lock);
    ::close(c->fd);
    c->fd = -1;
}

// The words of a line.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::size_t a = 0;
    while (a < line.size()) {
        const std::size_t b = line.find(' ', a);
        const std::size_t e = b == std::string::npos ? line.size() : b;
        if (e > a) out.push_back(line.substr(a, e - a));
        a = e + 1;
    }
    return out;
}

// The media lines of standard input; false for any other line.
bool media_line(const std::shared_ptr<conn_t>& c, const std::string& line) {
    const std::vector<std::string> w = words(line);
    if (w.empty()) return false;
    const long n = w.size() > 1 ? std::strtol(w[1].c_str(), nullptr, 0) : 1;
    if (w[0] == "video" || w[0] == "video-short" || w[0] == "video-empty") {
        push(c, w[0], n, 0);
    } else if (w[0] == "audio") {
        push(c, "audio", n, w.size() > 2 ? parse_number(w[2]) : k_audio_bytes);
    } else if (w[0] == "playback") {
        play(c, n);
    } else if (w[0] == "requests") {
        request_burst(c, n, w.size() > 2 ? parse_number(w[2]) : 0);
    } else {
        return false;
    }
    return true;
}

void stdin_commands() {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        std::shared_ptr<conn_t> c;
        if (line == "release") {
            held_t held;
            {
                std::lock_guard<std::mutex> g(g_conns_lock);
                if (g_held.empty()) continue;
                held = std::move(g_held.front());
                g_held.pop_front();
            }
            held.conn->send(held.header, held.body);
            continue;
        }
        {
            std::lock_guard<std::mutex> g(g_conns_lock);
            c = g_newest;
        }
        if (c && media_line(c, line)) continue;
        if (line.rfind("heartbeat", 0) == 0 || c)
            do_action(c ? c : std::make_shared<conn_t>(), line, 0);
    }
}

void parse(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--port") {
            g_opt.port = static_cast<uint16_t>(parse_number(value()));
        } else if (a == "--log") {
            g_opt.log = argv[i + 1 < argc ? ++i : i];
        } else if (a == "--proto") {
            g_opt.proto = static_cast<int>(parse_number(value()));
        } else if (a == "--login") {
            g_opt.login = value();
        } else if (a == "--refuse-status") {
            g_opt.refuse_status = parse_number(value());
        } else if (a == "--user") {
            g_opt.user = value();
            g_opt.check_digest = true;
        } else if (a == "--password") {
            g_opt.password = value();
            g_opt.check_digest = true;
        } else if (a == "--token") {
            g_opt.token = value();
            g_opt.check_digest = true;
        } else if (a == "--heartbeat") {
            g_heartbeat = value();
        } else if (a == "--status") {
            const auto p = split_pair(value());
            g_opt.status[p.first] = parse_number(p.second);
        } else if (a == "--hold") {
            g_opt.hold.insert(parse_number(value()));
        } else if (a == "--drop") {
            g_opt.drop.insert(parse_number(value()));
        } else if (a == "--on") {
            const auto p = split_pair(value());
            g_opt.on[p.first] = p.second;
        } else if (a == "--empty-reply") {
            g_opt.empty_reply.insert(parse_number(value()));
        } else if (a == "--video-file") {
            g_opt.video_file = value();
        } else if (a == "--recording") {
            // NAME:SECONDS:FRAMES
            const std::string v = value();
            const std::size_t a1 = v.find(':');
            const std::size_t a2 = a1 == std::string::npos ? a1 : v.find(':', a1 + 1);
            recording_t r;
            r.name = v.substr(0, a1);
            if (a1 != std::string::npos) r.seconds = std::strtol(v.c_str() + a1 + 1, nullptr, 0);
            if (a2 != std::string::npos) r.frames = std::strtol(v.c_str() + a2 + 1, nullptr, 0);
            g_opt.recordings.push_back(r);
        } else if (a == "--record-skip") {
            g_opt.record_skip.insert(std::strtol(value().c_str(), nullptr, 0));
        } else if (a == "--frames") {
            g_opt.frames = std::strtol(value().c_str(), nullptr, 0);
        } else if (a == "--fps") {
            g_opt.fps = std::strtol(value().c_str(), nullptr, 0);
        } else if (a == "--frame-bytes") {
            g_opt.frame_bytes = parse_number(value());
        } else if (a == "--devinfo-status") {
            g_opt.devinfo_status = parse_number(value());
        } else if (a == "--devinfo-body") {
            g_opt.devinfo_body = value();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The signal follows the thread that started this process, which is the
    // test's main thread.
    if (!parent_death::end_with_parent()) return 1;
    parse(argc, argv);
    g_log.open(g_opt.log);
    if (!g_opt.video_file.empty()) {
        std::string bytes;
        if (!device_wire::read_file(g_opt.video_file, bytes)) {
            std::perror(g_opt.video_file.c_str());
            return 1;
        }
        g_video = device_wire::access_units(bytes);
        g_log.line("video file=%s frames=%zu", g_opt.video_file.c_str(), g_video.size());
    }
    uint16_t port = 0;
    const int listener = device_wire::listen_loopback(g_opt.port, &port);
    if (listener < 0) {
        std::perror("listen");
        return 1;
    }
    std::thread(stdin_commands).detach();
    login_wire::announce_port(port);
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        auto c = std::make_shared<conn_t>();
        c->fd = fd;
        c->id = ++g_connections;
        c->version = g_opt.proto;
        std::thread(serve, c).detach();
    }
}
