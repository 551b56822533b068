#pragma once
// The group list and the device list read from their reply texts in one
// forward pass each (bas/xml_reader.h), into flat entries whose texts share
// one store. A list reply is read whole before the tree is touched, so a
// reply that is cut short or is no XML changes nothing.
//
// Every lookup follows the reply document's reading rules: from the root
// element the first child node whose name (or, for a text, comment or other
// node, whose value) is "soap:Body", then "<op>Response", then "<op>Result",
// each of which must be an element; an entry's field is its first child node
// of that name, and an element field's text is its first child node when
// that is a text. Entries start at the first child of the result named
// "GroupInfo" or "DeviceInfo"; groups go on with every following sibling,
// devices with the following siblings of that name, and a sibling that is no
// element ends them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Texts of one list, each NUL-terminated, in one block.
class list_texts {
public:
    // A field that the entry does not have, and one that it has without a
    // text (an empty element, or a node that is no element).
    static constexpr uint32_t k_absent = UINT32_MAX;
    static constexpr uint32_t k_no_text = UINT32_MAX - 1;

    // Room for the texts of a reply of this size: decoding never makes a
    // text longer than its markup, whose tags also pay for the NULs.
    void reserve(std::size_t reply_size) { store_.reserve(reply_size); }
    uint32_t add(std::string_view text);
    // The text at a place add() answered; null for the two marks.
    char* get(uint32_t at) { return at >= k_no_text ? nullptr : store_.data() + at; }
    // A field read as a number: absent, or empty when it has no text.
    int number(uint32_t at, int absent, int empty);

private:
    std::string store_;
};

// The fields of a device entry, in the order they are kept.
enum device_field : int {
    df_id,
    df_guid,
    df_uri,
    df_sn,
    df_login_key,
    df_name,
    df_last_update,
    df_media_type,
    df_channel,
    df_ethernet_uri,
    df_power_value,
    df_open_privacy,
    df_share,
    df_screenshot,
    df_software,
    df_upgrade,
    df_description,
    df_count,
};

struct device_entry {
    int id = 0;  // above 0: entries without a usable id are not kept
    std::array<uint32_t, df_count> fields{};
};

struct device_list {
    std::vector<device_entry> devices;
    list_texts texts;
};

struct group_entry {
    int id = 0;
    int parent_id = 0;
    uint32_t name = list_texts::k_absent;
    uint32_t comment = list_texts::k_absent;
    // The numbers the group's Devices element lists (-1 for one without a
    // number), as a range of group_list::device_ids.
    uint32_t first_device = 0;
    uint32_t device_count = 0;
};

struct group_list {
    std::vector<group_entry> groups;
    std::vector<int> device_ids;
    list_texts texts;
};

// False when the reply is no XML the document would accept or has no result
// element on the path above; out then holds nothing to apply.
bool read_group_list(const char* reply, group_list& out);
bool read_device_list(const char* reply, device_list& out);
