/*
 * Handles the simulated platform's group and device-binding operations by editing the shared
 * property tree in place. group_op picks a branch by the call's op name and returns nullopt for
 * any op it does not know, so the caller can try other handlers. Groups live under "groups", each
 * with a "Devices" list of device ids; devices live under "devices", and serials that can be bound
 * live under "bindable". ungroup_device removes a device from every group's list, both before
 * ChangeDeviceGroup adds the device to one group and after UnbindDevice deletes it.
 */
#pragma once
// The simulated platform's group and device edits. New groups get ids from
// 100 on; a binding answers the new device's id, or -1.

#include <optional>
#include <string>

#include "platform_ops_support.h"

namespace platform {

// next_id gives the first group 100 on an empty list, and after that one more than the largest ID
// present.
constexpr int k_first_group_id = 100;
// Bound devices start at 1000 even when fixture devices use smaller ids; with fixture ids 5 and
// 1200, the next bind gets 1201.
constexpr int k_first_bound_device_id = 1000;

// Takes device out of every group's device list.
inline void ungroup_device(ptree& tree, const std::string& device) {
    auto groups = tree.get_child_optional("groups");
    if (!groups) return;
    for (auto& g : *groups) {
        auto devices = g.second.get_child_optional("Devices");
        if (!devices) continue;
        // The iterator advances only when nothing is erased, because erase returns the next
        // element; this removes every occurrence, duplicates included.
        for (auto it = devices->begin(); it != devices->end();) {
            // Ids compare as text, so "07" does not match "7".
            if (it->second.data() == device)
                it = devices->erase(it);
            else
                ++it;
        }
    }
}

inline std::optional<answer_t> group_op(op_context_t& c) {
    const std::string& op = c.call.op;
    // A missing argument reads as an empty string.
    const auto a = [&](const char* name) { return arg_text(c, name); };
    if (op == "AddGroup") {
        const int id = next_id(c.tree, "groups", k_first_group_id);
        ptree g;
        g.put("ID", id);
        g.put("Name", a("name"));
        g.put("Comment", a("comment"));
        g.put("ParentID", a("parentID"));
        // An empty Devices child is written back as an empty Devices element.
        g.put_child("Devices", ptree());
        array_of(c.tree, "groups").push_back({"", g});
        return c.out.text_result(op, std::to_string(id));
    }
    if (op == "ModifyGroup") {
        // ModifyGroup reads fields by position from the first child of the call's element: ID,
        // Name, Comment, ParentID, then the Devices list.
        const auto g = child_elements(c.call.inner);
        const auto fields = g ? child_elements(g->front().content) : std::nullopt;
        ptree* group = fields ? find_item(c.tree, "groups", "ID", (*fields)[0].content) : nullptr;
        if (!group) return bool_result(c, false);
        // Name and Comment arrive as raw XML content and are unescaped; ParentID is stored as
        // received.
        group->put("Name", xml_unescape((*fields)[1].content));
        group->put("Comment", xml_unescape((*fields)[2].content));
        group->put("ParentID", (*fields)[3].content);
        ptree devices;
        // The device list is replaced wholesale, one id per child element, with no check against
        // "devices".
        if (const auto ids = child_elements((*fields)[4].content))
            for (const auto& id : *ids) push_value(devices, id.content);
        group->put_child("Devices", devices);
        return bool_result(c, true);
    }
    if (op == "MoveGroup") {
        ptree* group = find_item(c.tree, "groups", "ID", a("groupID"));
        if (group) group->put("ParentID", a("parentID"));
        return bool_result(c, group != nullptr);
    }
    if (op == "DeleteGroup")
        return bool_result(c, erase_item(c.tree, "groups", "ID", a("groupID")));
    if (op == "ChangeDeviceGroup") {
        ptree* group = find_item(c.tree, "groups", "ID", a("groupID"));
        if (!group || !find_item(c.tree, "devices", "ID", a("deviceID")))
            return bool_result(c, false);
        // Clearing first means the device ends up in this group only, and is not listed twice if
        // it was already here.
        ungroup_device(c.tree, a("deviceID"));
        push_value(array_of(*group, "Devices"), a("deviceID"));
        return bool_result(c, true);
    }
    if (op == "RenameDevice") {
        ptree* d = find_item(c.tree, "devices", "ID", a("deviceID"));
        if (d) d->put("Name", a("newName"));
        return bool_result(c, d != nullptr);
    }
    if (op == "BindDevice") {
        const ptree* spare = find_item(c.tree, "bindable", "SN", a("sn"));
        // The answer is -1 when the serial is already bound, is not bindable, or the password
        // differs; a missing "pass" compares as empty.
        if (find_item(c.tree, "devices", "SN", a("sn")) || !spare ||
            spare->get<std::string>("pass", "") != a("pass"))
            return c.out.text_result(op, "-1");
        const int id = next_id(c.tree, "devices", k_first_bound_device_id);
        ptree d;
        d.put("ID", id);
        d.put("SN", a("sn"));
        // The name comes from the bindable entry and falls back to the serial.
        d.put("Name", spare->get<std::string>("Name", a("sn")));
        array_of(c.tree, "devices").push_back({"", d});
        return c.out.text_result(op, std::to_string(id));
    }
    if (op == "UnbindDevice") {
        const bool found = erase_item(c.tree, "devices", "ID", a("deviceID"));
        if (found) ungroup_device(c.tree, a("deviceID"));
        return bool_result(c, found);
    }
    return std::nullopt;
}

}  // namespace platform
