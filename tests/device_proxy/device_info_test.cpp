// Device information: the reply parser, the record that moves its channel
// array on copy, the command's single answer, and the exchange with the
// simulated camera.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bas/cxml.h"
#include "device_proxy/get_device_info_command.h"
#include "device_proxy/support/session_fixture.h"

namespace {

using namespace session_test;

// Each parse uses a fresh CXml and returns the record by value. How that copy moves the channel
// array is checked in CopiesMoveTheChannelArray.
PROTO_DEV_INFO_RESP_ parse(const std::string& text) {
    CXml xml;
    return parse_device_info(xml, text.c_str());
}

// Adds the XML declaration and the Message root element; the parser needs that root, and any other
// root gives a zero record.
std::string message(const std::string& children) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Message>" + children + "</Message>";
}

// Two fully described channels. expect_example_channel checks them here, and the simulated
// camera's reply is expected to give the same values.
const char* const k_two_channels =
    "<DevName>Gate</DevName><DevType>NVR</DevType><SN>QV0123456789A</SN>"
    "<TotalChannel>2</TotalChannel><AlarmInCount>4</AlarmInCount><AlarmOutCount>2</AlarmOutCount>"
    "<Sensor>3</Sensor><AudioMix>1</AudioMix>"
    "<Channel0><Video Support=\"1\" Name=\"front\" /><Audio Support=\"1\" Type=\"1\" "
    "Sample=\"8000\" AudioChannel=\"1\" /><Talk Support=\"1\" /><Ptz Support=\"0\" />"
    "<Channel Name=\"door\" /></Channel0>"
    "<Channel1><Video Support=\"1\" Name=\"back\" /><Audio Support=\"1\" Type=\"1\" "
    "Sample=\"8000\" AudioChannel=\"1\" /><Talk Support=\"1\" /><Ptz Support=\"0\" />"
    "<Channel Name=\"yard\" /></Channel1>";

// Unary plus turns each field into a prvalue of at least int type, so one-byte fields compare and
// print as numbers.
void expect_example_channel(const PROTO_DEV_CHANNEL_INFO_* c, const char* video, const char* name) {
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(+c->video_support, 1);
    EXPECT_STREQ(c->video_name, video);
    EXPECT_EQ(+c->audio_support, 1);
    EXPECT_EQ(+c->audio_type, 1);
    EXPECT_EQ(+c->audio_sample, 8000);
    EXPECT_EQ(+c->audio_channels, 1);
    EXPECT_EQ(+c->talk_support, 1);
    EXPECT_EQ(+c->ptz_support, 0);
    EXPECT_STREQ(c->channel_name, name);
}

// channel_count comes from TotalChannel, and each ChannelN element fills channels[N]. A freshly
// parsed record owns its array, so not_owner is 0.
TEST(DeviceInfoParse, TwoChannelExample) {
    const PROTO_DEV_INFO_RESP_ r = parse(message(k_two_channels));
    EXPECT_STREQ(r.dev_name, "Gate");
    EXPECT_STREQ(r.dev_type, "NVR");
    EXPECT_STREQ(r.sn, "QV0123456789A");
    EXPECT_EQ(+r.alarm_in_count, 4);
    EXPECT_EQ(+r.alarm_out_count, 2);
    EXPECT_EQ(+r.sensor, 3);
    EXPECT_EQ(+r.audio_mix, 1);
    ASSERT_EQ(+r.channel_count, 2);
    ASSERT_NE(+r.channels, nullptr);
    expect_example_channel(r.channels[0], "front", "door");
    expect_example_channel(r.channels[1], "back", "yard");
    EXPECT_EQ(+r.not_owner, 0);
}

// A channel element that is missing leaves a null entry, and a Video element without Support
// counts as supported. Integers with an empty tag read as -1, while absent tags read as 0. A value
// stored in a one-byte field keeps only its low byte.
TEST(DeviceInfoParse, ChannelsAndDefaults) {
    {
        SCOPED_TRACE("only the second channel present");
        const PROTO_DEV_INFO_RESP_ r = parse(
            message("<TotalChannel>2</TotalChannel><Channel1><Video Name=\"v\" /></Channel1>"));
        ASSERT_EQ(+r.channel_count, 2);
        EXPECT_EQ(+r.channels[0], nullptr);
        ASSERT_NE(+r.channels[1], nullptr);
        EXPECT_EQ(+r.channels[1]->video_support, 1);  // no Support: supported
    }
    {
        SCOPED_TRACE("audio without video");
        const PROTO_DEV_INFO_RESP_ r = parse(
            message("<TotalChannel>1</TotalChannel><Channel0><Audio Support=\"1\" Type=\"2\" />"
                    "<Channel Name=\"n\" /></Channel0>"));
        ASSERT_NE(+r.channels[0], nullptr);
        const PROTO_DEV_CHANNEL_INFO_ zero{};
        EXPECT_EQ(std::memcmp(r.channels[0], &zero, sizeof(zero)), 0);
    }
    {
        SCOPED_TRACE("absent attributes");
        const PROTO_DEV_INFO_RESP_ r = parse(message(
            "<TotalChannel>1</TotalChannel><Channel0><Video Support=\"0\" /><Audio /><Talk />"
            "<Ptz Support=\"258\" /></Channel0>"));
        const PROTO_DEV_CHANNEL_INFO_* c = r.channels[0];
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(+c->video_support, 0);
        EXPECT_EQ(+c->audio_support, 1);
        EXPECT_EQ(+c->audio_type, -1);
        EXPECT_EQ(+c->audio_sample, -1);
        EXPECT_EQ(+c->audio_channels, -1);
        EXPECT_EQ(+c->talk_support, 0xFF);  // the low byte of -1
        EXPECT_EQ(+c->ptz_support, 2);      // the low byte of 258
    }
    {
        SCOPED_TRACE("integers without text");
        const PROTO_DEV_INFO_RESP_ r = parse(message("<AudioMix /><Sensor></Sensor>"));
        EXPECT_EQ(+r.audio_mix, -1);
        EXPECT_EQ(+r.sensor, -1);
        EXPECT_EQ(+r.alarm_in_count, 0);  // absent
    }
}

// Each text is cut to its field's capacity minus the terminator: 259 bytes for names, 63 for the
// type and 13 for the serial.
TEST(DeviceInfoParse, TextsAreCutToTheirFields) {
    const PROTO_DEV_INFO_RESP_ r = parse(message(
        "<DevName>" + std::string(300, 'n') + "</DevName><DevType>" + std::string(70, 't') +
        "</DevType><SN>" + std::string(20, 's') +
        "</SN><TotalChannel>1</TotalChannel><Channel0><Video Name=\"" + std::string(400, 'v') +
        "\" /><Channel Name=\"" + std::string(260, 'c') + "\" /></Channel0>"));
    EXPECT_EQ(std::string(r.dev_name), std::string(259, 'n'));
    EXPECT_EQ(std::string(r.dev_type), std::string(63, 't'));
    EXPECT_EQ(std::string(r.sn), std::string(13, 's'));
    EXPECT_EQ(std::string(r.channels[0]->video_name), std::string(259, 'v'));
    EXPECT_EQ(std::string(r.channels[0]->channel_name), std::string(259, 'c'));
}

// A TotalChannel value below 1, including the -1 of an empty tag, gives 0, and large values are
// clamped to k_max_device_channels. With 256 or more channels, the elements Channel100 and
// Channel255 are found, so three-digit element names are looked up in full.
TEST(DeviceInfoParse, ChannelCountsAreClamped) {
    struct row {
        std::string total;
        int32_t count;
    };
    const row rows[] = {
        {"<TotalChannel></TotalChannel>", 0},  // -1 without text
        {"<TotalChannel>-5</TotalChannel>", 0},
        {"<TotalChannel>0</TotalChannel>", 0},
        {"<TotalChannel>256</TotalChannel>", 256},
        {"<TotalChannel>100000</TotalChannel>", k_max_device_channels},
        {"<TotalChannel>2147483647</TotalChannel>", k_max_device_channels},
    };
    for (const row& r : rows) {
        const PROTO_DEV_INFO_RESP_ p = parse(message(
            r.total + "<Channel100><Video /></Channel100><Channel255><Video /></Channel255>"));
        EXPECT_EQ(+p.channel_count, r.count) << r.total;
        if (r.count > 255) {
            // Names past 99 are formed whole.
            ASSERT_NE(+p.channels[100], nullptr);
            ASSERT_NE(+p.channels[255], nullptr);
            EXPECT_EQ(+p.channels[100]->video_support, 1);
        }
    }
}

// Empty, non-XML, truncated and wrong-root texts all give a record with a count of 0 and a null
// array.
TEST(DeviceInfoParse, BrokenTextGivesAZeroRecord) {
    for (const char* text :
         {"", "not xml", "<Message><DevName>x</Dev", "<Other><DevName>x</DevName></Other>"}) {
        const PROTO_DEV_INFO_RESP_ r = parse(text);
        EXPECT_EQ(+r.channel_count, 0) << text;
        EXPECT_EQ(+r.channels, nullptr) << text;
    }
}

// Copy construction and assignment both hand the array on. The target becomes the owner with
// not_owner 0, while the source is marked not_owner 1 but keeps its pointer. When the scope ends,
// only assigned, the last owner, frees the array.
TEST(DeviceInfoRecord, CopiesMoveTheChannelArray) {
    PROTO_DEV_INFO_RESP_ source = parse(message(k_two_channels));
    PROTO_DEV_CHANNEL_INFO_** array = source.channels;
    {
        PROTO_DEV_INFO_RESP_ copy(source);
        EXPECT_EQ(+source.not_owner, 1);
        EXPECT_EQ(+copy.not_owner, 0);
        EXPECT_EQ(+copy.channels, array);
        PROTO_DEV_INFO_RESP_ assigned;
        assigned = copy;
        EXPECT_EQ(+copy.not_owner, 1);
        EXPECT_EQ(+assigned.channels, array);
        // Only assigned frees; ASan reports a second free or a leak.
    }
    // The source, no longer the owner, frees nothing either.
    EXPECT_EQ(+source.channels, array);
}

// The request is command 0x0502 with a 105-byte body: the fixed XML text plus its NUL, which
// counts in the length. A second failure is ignored, so the callback sees only the first code,
// together with a record whose channel count is 0.
TEST(DeviceInfoCommand, RequestAndSingleAnswer) {
    event_log<int> codes;
    std::atomic<int> channels{-1};
    bas::callback<void(PROTO_DEV_INFO_RESP_, int)> answer([&](PROTO_DEV_INFO_RESP_ r, int code) {
        channels = r.channel_count;
        codes.add(code);
    });
    auto* c = mem_create_object<get_device_info_command_t>(answer);
    const header_t h = c->get_header();
    EXPECT_EQ(h.command, 0x0502u);
    EXPECT_EQ(h.length, 105u);
    ASSERT_EQ(+c->body.get()->total_length(), 105);
    void* data = nullptr;
    int len = 0;
    buffer_iterator(c->body.get(), 0).peek_data(&data, &len);
    const std::string text(static_cast<char*>(data), static_cast<std::size_t>(len));
    EXPECT_EQ(text, std::string("<?xml version=\"1.0\" encoding=\"utf-8\" ?> \t\t\t\t\t <Message> "
                                "\t\t\t\t\t <Target Name=\"DevBase\" /> \t\t\t\t\t </Message>") +
                        std::string(1, '\0'));

    // A failure: the zero record and the code, once; the command ends and
    // gives up its creation reference.
    // The creation reference is the command's own to give up.
    const retained<command_t*> hold(c);
    c->deliver_failure(0x40900102);
    c->deliver_failure(0x40900105);
    ASSERT_EQ(codes.values(), std::vector<int>{0x40900102});
    EXPECT_EQ(channels.load(), 0);
    EXPECT_FALSE(c->alive());
    EXPECT_TRUE(c->finished());
    EXPECT_EQ(+c->ref_count(), 1);  // only this test's hold
}

// The 7 in the reply header reaches the callback as its code, together with whatever was parsed.
// The parser reads "Pieces" across the two appended pieces even though neither carries a NUL.
TEST(DeviceInfoCommand, StatusIsPassedOnWithWhatWasParsed) {
    event_log<int> codes;
    std::string name;
    bas::callback<void(PROTO_DEV_INFO_RESP_, int)> answer([&](PROTO_DEV_INFO_RESP_ r, int code) {
        name = r.dev_name;
        codes.add(code);
    });
    auto* c = mem_create_object<get_device_info_command_t>(answer);
    // A body that is not one piece and carries no NUL of its own.
    static const char first[] = "<Message><DevName>Pi";
    static const char second[] = "eces</DevName></Message>";
    buffer* body = buffer::create();
    body->append_ptr(const_cast<char*>(first), sizeof(first) - 1);
    body->append_ptr(const_cast<char*>(second), sizeof(second) - 1);
    c->deliver(header_t{0x80000502, static_cast<uint32_t>(body->total_length()), 7, 0},
               retained<buffer*>(body));
    // The test drops its own body reference after delivery, because deliver received a retained
    // one.
    body->release();
    ASSERT_EQ(codes.values(), std::vector<int>{7});
    EXPECT_EQ(name, "Pieces");
}

// TearDown ends the shared session before checking strands_.back(), so the check sees the state
// after the session has ended.
class DeviceInfoFromCamera : public ::testing::Test {
protected:
    void TearDown() override {
        f.end();
        EXPECT_TRUE(strands_.back());
    }

    // Assigning to record moves ownership of the channel array into answer_t, so the channels can
    // still be read after the callback returns.
    struct answer_t {
        event_log<int> codes;
        PROTO_DEV_INFO_RESP_ record;
        bas::callback<void(PROTO_DEV_INFO_RESP_, int)> callback() {
            return bas::callback<void(PROTO_DEV_INFO_RESP_, int)>(
                [this](PROTO_DEV_INFO_RESP_ r, int code) {
                    record = r;
                    codes.add(code);
                });
        }
    };

    // No heartbeat within a test: the first command placed gets serial 1.
    timing_scope timing_{fast_timing(20, 600000)};
    strand_count_guard strands_;
    session_fixture f;
};

// For each protocol version, a fresh session logs in to a simulated peer that needs no login. The
// peer records each request it received; the request's serial is 1 under version 2 and 0 under
// version 1.
TEST_F(DeviceInfoFromCamera, BothVersions) {
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        session_fixture s;
        device_peer peer({"--login", "none", "--proto", std::to_string(version)});
        ASSERT_TRUE(peer.started()) << peer.error();
        s.log_in(peer.port(), version);
        answer_t a;
        s.session->get_device_info(a.callback());
        ASSERT_TRUE(a.codes.wait_size(1));
        EXPECT_EQ(a.codes.values()[0], 0);
        EXPECT_STREQ(a.record.dev_name, "Sim Camera");
        EXPECT_STREQ(a.record.sn, "SIM0001");
        ASSERT_EQ(+a.record.channel_count, 2);
        expect_example_channel(a.record.channels[0], "front", "door");
        expect_example_channel(a.record.channels[1], "back", "yard");

        const auto sent = peer.received(0x0502);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].length, 105u);
        // The 210 hex digits are the 105 body bytes, and the last two, at offset 208, are the NUL.
        ASSERT_EQ(sent[0].body_hex.size(), 210u);
        EXPECT_EQ(sent[0].body_hex.substr(208), "00");  // the NUL, counted in the length
        EXPECT_EQ(sent[0].serial, version == 2 ? 1u : 0u);
        s.end();
    }
}

// The peer answers with status 0x40900101 and an empty body. The callback gets that status and a
// record with no channels and an empty name.
TEST_F(DeviceInfoFromCamera, ARefusingCameraGivesAZeroRecordAndItsStatus) {
    device_peer peer({"--login", "none", "--proto", "2", "--devinfo-status", "0x40900101",
                      "--devinfo-body", ""});
    ASSERT_TRUE(peer.started()) << peer.error();
    f.log_in(peer.port(), 2);
    answer_t a;
    f.session->get_device_info(a.callback());
    ASSERT_TRUE(a.codes.wait_size(1));
    EXPECT_EQ(a.codes.values()[0], 0x40900101);
    EXPECT_EQ(+a.record.channel_count, 0);
    EXPECT_EQ(+a.record.dev_name[0], 0);
}

}  // namespace
