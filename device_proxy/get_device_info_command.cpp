#include "device_proxy/get_device_info_command.h"

#include <cstdio>
#include <cstring>

#include "bas/mem.h"
#include "device_proxy/command_text.h"

namespace {

// The request text is fixed; the device expects it as it has always been
// sent, blanks and tabs included.
constexpr char k_request_text[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?> \t\t\t\t\t <Message> \t\t\t\t\t "
    "<Target Name=\"DevBase\" /> \t\t\t\t\t </Message>";
static_assert(sizeof(k_request_text) == 105, "104 characters and the NUL");

// Copies a text given by the XML cursor (freed here) into a field, cut so the
// field keeps its terminator.
template <std::size_t N>
void take_text(char (&field)[N], char* text) {
    if (!text) return;
    std::strncpy(field, text, N - 1);
    field[N - 1] = 0;
    mem_free(text);
}

// Support flags: absent counts as supported, 0 as not.
uint8_t support_flag(const CXml& at) {
    return at.get_attribute_int("Support", -1) != 0 ? 1 : 0;
}

void parse_channel(CXml channel, PROTO_DEV_CHANNEL_INFO_& c) {
    CXml video = channel;
    if (!video.first_child("Video")) return;
    c.video_support = support_flag(video);
    take_text(c.video_name, video.get_attribute("Name"));

    CXml audio = channel;
    if (audio.first_child("Audio")) {
        c.audio_support = support_flag(audio);
        c.audio_type = audio.get_attribute_int("Type", -1);
        c.audio_sample = audio.get_attribute_int("Sample", -1);
        c.audio_channels = audio.get_attribute_int("AudioChannel", -1);
    }
    CXml talk = channel;
    if (talk.first_child("Talk"))
        c.talk_support = static_cast<uint8_t>(talk.get_attribute_int("Support", -1) & 0xFF);
    CXml ptz = channel;
    if (ptz.first_child("Ptz"))
        c.ptz_support = static_cast<uint8_t>(ptz.get_attribute_int("Support", -1) & 0xFF);
    CXml inner = channel;
    if (inner.first_child("Channel")) take_text(c.channel_name, inner.get_attribute("Name"));
}

// The integer text of a child of the root: -1 when the element has no text,
// def when it is absent.
int32_t root_int(CXml& xml, const char* name, int32_t def) {
    CXml at = xml;
    at.get_root();
    if (!at.first_child(name)) return def;
    return at.get_int(-1);
}

template <std::size_t N>
void root_text(CXml& xml, const char* name, char (&field)[N]) {
    CXml at = xml;
    at.get_root();
    if (at.first_child(name)) take_text(field, at.get_string());
}

}  // namespace

PROTO_DEV_INFO_RESP_ parse_device_info(CXml& xml, const char* text) {
    PROTO_DEV_INFO_RESP_ out;
    if (!text || xml.decode(text) != 0) return out;
    root_text(xml, "DevName", out.dev_name);
    root_text(xml, "DevType", out.dev_type);
    root_text(xml, "SN", out.sn);
    int32_t count = root_int(xml, "TotalChannel", 0);
    out.alarm_in_count = root_int(xml, "AlarmInCount", 0);
    out.alarm_out_count = root_int(xml, "AlarmOutCount", 0);
    out.sensor = root_int(xml, "Sensor", 0);
    out.audio_mix = root_int(xml, "AudioMix", 0);

    if (count < 0) count = 0;
    if (count > k_max_device_channels) count = k_max_device_channels;
    out.channel_count = count;
    if (count > 0)
        out.channels = static_cast<PROTO_DEV_CHANNEL_INFO_**>(
            mem_zalloc(static_cast<uint32_t>(sizeof(PROTO_DEV_CHANNEL_INFO_*) * count)));
    for (int32_t n = 0; n < count; ++n) {
        char name[32];
        std::snprintf(name, sizeof(name), "Channel%d", n);
        CXml channel = xml;
        channel.get_root();
        if (!channel.first_child(name)) continue;
        auto* c =
            static_cast<PROTO_DEV_CHANNEL_INFO_*>(mem_zalloc(sizeof(PROTO_DEV_CHANNEL_INFO_)));
        out.channels[n] = c;
        parse_channel(channel, *c);
    }
    return out;
}

get_device_info_command_t::get_device_info_command_t(const answer_t& answer) : answer_(answer) {
    header = net::net_port_header_t{k_cmd_device_info, sizeof(k_request_text), 0, 0};
    buffer* text = buffer::create();
    // The text is static; the buffer only points at it.
    text->append_ptr(const_cast<char*>(k_request_text), sizeof(k_request_text));
    body = retained<buffer*>(text);
    text->release();
    // Holds the command until its answer: close empties this callback.
    const retained<get_device_info_command_t*> self(this);
    set_reply_callback(message_cb([self](net::net_port_header_t h, retained<buffer*> b) {
        self.get()->f_parse_response(h, b);
    }));
}

void get_device_info_command_t::f_parse_response(const net::net_port_header_t& header,
                                                 const retained<buffer*>& body) {
    if (answered_) return;
    answered_ = true;
    // Parsed whatever the status: the status is passed on with what came.
    PROTO_DEV_INFO_RESP_ record;
    buffer* b = body.get();
    if (b && b->total_length() > 0) {
        // Gathered with a terminator of its own: a body need not arrive as
        // one piece, nor with the port's NUL behind it.
        record = parse_device_info(xml_, device_text::body_text(b).c_str());
    }
    // The answer and the last references may go inside close; both are
    // held until the caller has been told.
    const retained<get_device_info_command_t*> hold(this);
    const answer_t answer = answer_;
    close();
    answer.emit(record, static_cast<int>(header.status));
    answer_ = answer_t();
    // The creation reference, given up after the single answer.
    release();
}
