/*
 * Turns alarm-area replies into PROTO_AREA_INFO_RESP_ records and runs the area query and arming
 * and disarming commands. Each constructor sets the header (the switch commands also build an XML
 * body) and registers a reply callback that keeps a retained reference to the command.
 * f_parse_response acts once, guarded by ended_: it moves the user callback out, closes the
 * command, emits the status and drops the creation reference.
 */
#include "device_proxy/alarm_commands.h"

#include "bas/mem.h"
#include "device_proxy/command_text.h"

namespace {

using header_t = net::net_port_header_t;

// The attribute as a count: negative reads as none, and no more than the
// Sensor children present.
uint32_t sensor_count(const CXml& area) {
    // Example: SensorNum 5 with 3 Sensor children gives 3; SensorNum 2 with 4 children gives 2,
    // because the loop stops at the claim before asking for another sibling.
    const int claimed = area.get_attribute_int("SensorNum", 0);
    if (claimed <= 0) return 0;
    uint32_t present = 0;
    CXml sensor = area;
    if (sensor.first_child("Sensor")) {
        do {
            ++present;
        } while (present < static_cast<uint32_t>(claimed) && sensor.next_sibling("Sensor"));
    }
    return present;
}

// area arrives by value, so reading its sensors moves only this copy of the cursor.
void parse_area(CXml area, PROTO_AREA_ITEM_& item) {
    item.AreaID = area.get_attribute_int("AreaID", 0);
    item.Emergency = area.get_attribute_int("Emergency", 0);
    item.Channel = area.get_attribute_int("Channel", 0);
    item.SensorNum = sensor_count(area);
    device_text::take_text(item.AreaName, area.get_attribute("AreaName"));
    if (item.SensorNum == 0) return;
    // The array is sized by sensor_count, and the loop below stops at the same bound over the same
    // siblings, so i never passes SensorNum.
    item.sensors = static_cast<PROTO_SENSOR_ITEM_**>(
        mem_zalloc(static_cast<uint32_t>(sizeof(PROTO_SENSOR_ITEM_*) * item.SensorNum)));
    // A cursor of its own: the caller's area search stays where it is.
    CXml sensor = area;
    if (!sensor.first_child("Sensor")) return;
    uint32_t i = 0;
    do {
        auto* s = static_cast<PROTO_SENSOR_ITEM_*>(mem_zalloc(sizeof(PROTO_SENSOR_ITEM_)));
        s->SensorID = sensor.get_attribute_int("SensorID", 0);
        s->SensorType = sensor.get_attribute_int("SensorType", 0);
        item.sensors[i++] = s;
    } while (i < item.SensorNum && sensor.next_sibling("Sensor"));
}

}  // namespace

PROTO_AREA_INFO_RESP_ parse_area_info(CXml& xml, const char* text) {
    PROTO_AREA_INFO_RESP_ out;
    // A null text or a failed decode returns the zeroed record.
    if (!text || xml.decode(text) != 0) return out;
    if (device_text::at_root_child(xml, "Sn")) device_text::take_text(out.Sn, xml.get_string());
    if (device_text::at_root_child(xml, "DevName"))
        device_text::take_text(out.DevName, xml.get_string());
    if (device_text::at_root_child(xml, "AreaStarted")) out.AreaStarted = xml.get_int(0);

    // Areas at any depth, in document order: counted, then read.
    CXml walk = xml;
    walk.get_root();
    uint32_t count = 0;
    while (walk.find_all("Area")) ++count;
    if (count == 0) return out;
    out.areas = static_cast<PROTO_AREA_ITEM_**>(
        mem_zalloc(static_cast<uint32_t>(sizeof(PROTO_AREA_ITEM_*) * count)));
    out.area_count = count;
    walk.get_root();
    for (uint32_t i = 0; i < count && walk.find_all("Area"); ++i) {
        auto* item = static_cast<PROTO_AREA_ITEM_*>(mem_zalloc(sizeof(PROTO_AREA_ITEM_)));
        out.areas[i] = item;
        // parse_area gets a copy of walk, so the find_all search resumes from this area.
        parse_area(walk, *item);
    }
    return out;
}

// The body length is 0: the query sends only a header.
get_area_info_command_t::get_area_info_command_t(const reply_cb_t& reply) : reply_cb_(reply) {
    header = header_t{k_cmd_area_info, 0, 0, 0};
    const retained<get_area_info_command_t*> self(this);
    set_reply_callback(message_cb(
        [self](header_t h, retained<buffer*> b) { self.get()->f_parse_response(h, b); }));
}

void get_area_info_command_t::f_parse_response(const header_t& header,
                                               const retained<buffer*>& body) {
    if (ended_) return;
    ended_ = true;
    PROTO_AREA_INFO_RESP_ record;
    // An empty body leaves the record zeroed, but the status is still passed on.
    if (body.get() && body->total_length() > 0)
        record = parse_area_info(xml_, device_text::body_text(body.get()).c_str());
    // hold keeps the command alive through close and the release below, until this function
    // returns.
    const retained<get_area_info_command_t*> hold(this);
    // The callback is moved out before close and emitted after it, so the user code runs with the
    // command already closed.
    const reply_cb_t reply = std::move(reply_cb_);
    close();
    reply.emit(record, static_cast<int>(header.status));
    // The creation reference, given up after the single answer.
    release();
}

alarm_switch_command_t::alarm_switch_command_t(uint32_t code, unsigned int area_id,
                                               const char* expand, const result_cb_t& done)
    : done_cb_(done) {
    // The body is a Message root holding AreaID and Expand; a null expand gives an empty Expand
    // element.
    device_text::new_message(xml_);
    device_text::add_child(xml_, "AreaID", static_cast<int64_t>(area_id));
    device_text::add_child(xml_, "Expand", expand);
    uint32_t length = 0;
    body = device_text::encode_body(xml_, &length);
    // length counts the NUL that encode_body keeps; it is 0 with an empty body when encoding
    // fails.
    header = header_t{code, length, 0, 0};
    const retained<alarm_switch_command_t*> self(this);
    set_reply_callback(message_cb(
        [self](header_t h, retained<buffer*> b) { self.get()->f_parse_response(h, b); }));
}

// The reply body is not read; the status alone is the result.
void alarm_switch_command_t::f_parse_response(const header_t& header, const retained<buffer*>&) {
    if (ended_) return;
    ended_ = true;
    const retained<alarm_switch_command_t*> hold(this);
    const result_cb_t done = std::move(done_cb_);
    close();
    done.emit(static_cast<int>(header.status));
    release();
}
