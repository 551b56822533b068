#include "server/tree_lists.h"

#include <cstring>

#include "bas/xml.h"
#include "bas/xml_reader.h"

namespace {

using token = xml_reader::token;

constexpr std::array<std::string_view, df_count> k_device_fields = {
    "ID",         "GuId",       "URI",      "SN",          "LoginKey",    "Name",
    "LastUpdate", "MediaType",  "Channel",  "EthernetURI", "PowerValue",  "OpenPrivacy",
    "Share",      "Screenshot", "Software", "Upgrade",     "Description",
};

enum group_field : int { gf_id, gf_name, gf_comment, gf_parent_id, gf_devices, gf_count };
constexpr std::array<std::string_view, gf_count> k_group_fields = {"ID", "Name", "Comment",
                                                                   "ParentID", "Devices"};

template <std::size_t N>
int field_of(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == name) return static_cast<int>(i);
    return -1;
}

// Walks a reply one node at a time. Every step answers false once the text
// has failed or ended where an element was still open.
class list_walker {
public:
    explicit list_walker(std::string_view text) : reader_(text) {}

    token next() { return reader_.next(); }
    std::string_view name() const { return reader_.name(); }
    std::string_view value() const { return reader_.value(); }

    // Past the rest of the element whose open token was just read.
    bool skip_rest() {
        for (int open = 1; open > 0;) {
            switch (reader_.next()) {
                case token::open:
                    ++open;
                    break;
                case token::close:
                    --open;
                    break;
                case token::end:
                case token::error:
                    return false;
                default:
                    break;
            }
        }
        return true;
    }

    // Reads the element whose open token was just read to its end; text is
    // set when its first child node is a text that gives one.
    bool element_text(std::string& text, bool& has) {
        has = false;
        switch (reader_.next()) {
            case token::text: {
                std::string_view t;
                has = xml_element_text(reader_.value(), t);
                if (has) text.assign(t);
                return skip_rest();
            }
            case token::close:
                return true;
            case token::open:
                return skip_rest() && skip_rest();
            case token::other:
                return skip_rest();
            default:
                return false;
        }
    }

    // The same, with the text kept in texts (k_no_text when there is none).
    bool element_text(list_texts& texts, uint32_t& at) {
        bool has = false;
        if (!element_text(scratch_, has)) return false;
        at = has ? texts.add(scratch_) : list_texts::k_no_text;
        return true;
    }

    // The element's number, def when it has no text.
    bool element_int(int def, int& out) {
        bool has = false;
        if (!element_text(scratch_, has)) return false;
        out = has ? xml_text_int(scratch_.c_str()) : def;
        return true;
    }

    // Inside an element whose open token was read: on to its first child
    // node called name. True only when that node is an element, whose open
    // token was then just read.
    bool child_element(std::string_view wanted) {
        for (;;) {
            switch (reader_.next()) {
                case token::open:
                    if (reader_.name() == wanted) return true;
                    if (!skip_rest()) return false;
                    break;
                case token::text:
                case token::other:
                    if (reader_.value() == wanted) return false;
                    break;
                default:
                    return false;
            }
        }
    }

    // On to the document's root element.
    bool root() {
        for (;;) {
            switch (reader_.next()) {
                case token::open:
                    return true;
                case token::text:
                case token::other:
                    break;
                default:
                    return false;
            }
        }
    }

    // From root to "<op>Result", whose open token is then the last read.
    bool to_result(std::string_view op) {
        const std::string name(op);
        return root() && child_element("soap:Body") && child_element(name + "Response") &&
               child_element(name + "Result");
    }

    // The rest of the text, which must be accepted whole.
    bool finish() {
        for (;;) {
            const token t = reader_.next();
            if (t == token::end) return true;
            if (t == token::error) return false;
        }
    }

private:
    xml_reader reader_;
    std::string scratch_;
};

// Fills a group entry from the children of its element (open token read).
bool read_group(list_walker& w, group_list& list, group_entry& g) {
    std::array<bool, gf_count> seen{};
    uint32_t id = list_texts::k_absent;
    uint32_t parent = list_texts::k_absent;
    for (;;) {
        const token t = w.next();
        if (t == token::close) break;
        if (t != token::open && t != token::text && t != token::other) return false;
        const int f = field_of(k_group_fields, t == token::open ? w.name() : w.value());
        const bool first = f >= 0 && !seen[static_cast<std::size_t>(f)];
        if (first) seen[static_cast<std::size_t>(f)] = true;
        if (t != token::open) {
            // A node of that name that is no element: the field has no text.
            if (first && f == gf_id) id = list_texts::k_no_text;
            if (first && f == gf_parent_id) parent = list_texts::k_no_text;
            continue;
        }
        bool read = true;
        switch (first ? f : -1) {
            case gf_id:
                read = w.element_text(list.texts, id);
                break;
            case gf_parent_id:
                read = w.element_text(list.texts, parent);
                break;
            case gf_name:
                read = w.element_text(list.texts, g.name);
                break;
            case gf_comment:
                read = w.element_text(list.texts, g.comment);
                break;
            case gf_devices: {
                // From the first child called "int", every sibling is a
                // device number; one that is no element counts as none and
                // ends the numbers.
                g.first_device = static_cast<uint32_t>(list.device_ids.size());
                bool listing = false;
                for (bool more = true; more;) {
                    const token d = w.next();
                    if (d == token::close) break;
                    if (d == token::open) {
                        if (listing || w.name() == "int") {
                            listing = true;
                            int number = -1;
                            if (!w.element_int(-1, number)) return false;
                            list.device_ids.push_back(number);
                        } else if (!w.skip_rest()) {
                            return false;
                        }
                    } else if (d == token::text || d == token::other) {
                        if (listing || w.value() == "int") {
                            list.device_ids.push_back(-1);
                            if (!w.skip_rest()) return false;
                            more = false;
                        }
                    } else {
                        return false;
                    }
                }
                g.device_count = static_cast<uint32_t>(list.device_ids.size()) - g.first_device;
                break;
            }
            default:
                read = w.skip_rest();
                break;
        }
        if (!read) return false;
    }
    g.id = list.texts.number(id, 0, 0);
    g.parent_id = list.texts.number(parent, 0, 0);
    return true;
}

// Fills a device entry from the children of its element (open token read).
bool read_device(list_walker& w, device_list& list, device_entry& d) {
    d.fields.fill(list_texts::k_absent);
    for (;;) {
        const token t = w.next();
        if (t == token::close) return true;
        if (t != token::open && t != token::text && t != token::other) return false;
        const int f = field_of(k_device_fields, t == token::open ? w.name() : w.value());
        const bool first = f >= 0 && d.fields[static_cast<std::size_t>(f)] == list_texts::k_absent;
        if (t != token::open) {
            if (first) d.fields[static_cast<std::size_t>(f)] = list_texts::k_no_text;
            continue;
        }
        const bool read = first ? w.element_text(list.texts, d.fields[static_cast<std::size_t>(f)])
                                : w.skip_rest();
        if (!read) return false;
    }
}

// How often mark occurs in text: room for the entries of a list before it is
// read, so that their records are never moved while it grows.
std::size_t occurrences(std::string_view text, std::string_view mark) {
    std::size_t count = 0;
    const char* p = text.data();
    const char* const end = text.data() + text.size();
    while (const void* found =
               memmem(p, static_cast<std::size_t>(end - p), mark.data(), mark.size())) {
        ++count;
        p = static_cast<const char*>(found) + mark.size();
    }
    return count;
}

}  // namespace

uint32_t list_texts::add(std::string_view text) {
    const auto at = static_cast<uint32_t>(store_.size());
    store_.append(text);
    store_ += '\0';
    return at;
}

int list_texts::number(uint32_t at, int absent, int empty) {
    if (at == k_absent) return absent;
    const char* text = get(at);
    return text ? xml_text_int(text) : empty;
}

bool read_group_list(const char* reply, group_list& out) {
    out = group_list{};
    if (!reply) return false;
    const std::string_view text(reply);
    out.texts.reserve(text.size());
    list_walker w(text);
    if (!w.to_result("GetGroupList")) return false;
    bool entries = false;
    for (;;) {
        const token t = w.next();
        if (t == token::close) break;
        if (t != token::open && t != token::text && t != token::other) return false;
        const std::string_view name = t == token::open ? w.name() : w.value();
        entries = entries || name == "GroupInfo";
        if (!entries) {
            if (t == token::open && !w.skip_rest()) return false;
            continue;
        }
        group_entry g;
        if (t != token::open) {
            // An entry that is no element reads as a group without fields,
            // and nothing after it is read.
            out.groups.push_back(g);
            if (!w.skip_rest()) return false;
            break;
        }
        if (!read_group(w, out, g)) return false;
        out.groups.push_back(g);
    }
    return w.finish();
}

bool read_device_list(const char* reply, device_list& out) {
    out = device_list{};
    if (!reply) return false;
    const std::string_view text(reply);
    out.texts.reserve(text.size());
    out.devices.reserve(occurrences(text, "<DeviceInfo"));
    list_walker w(text);
    if (!w.to_result("GetDeviceList")) return false;
    for (;;) {
        const token t = w.next();
        if (t == token::close) break;
        if (t != token::open && t != token::text && t != token::other) return false;
        if (t != token::open) {
            // A node called "DeviceInfo" that is no element ends the list.
            if (w.value() == "DeviceInfo") {
                if (!w.skip_rest()) return false;
                break;
            }
            continue;
        }
        if (w.name() != "DeviceInfo") {
            if (!w.skip_rest()) return false;
            continue;
        }
        device_entry d;
        if (!read_device(w, out, d)) return false;
        d.id = out.texts.number(d.fields[df_id], 0, 0);
        if (d.id > 0) out.devices.push_back(d);
    }
    return w.finish();
}
