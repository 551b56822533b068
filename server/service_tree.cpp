// Loading the device tree from the group list and the device list, the
// single-device refresh, and writing the relay settings into the devices.

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bas/auto_wrapper.h"
#include "bas/cstring.h"
#include "bas/retained.h"
#include "bas/times.h"
#include "server/mem_text.h"
#include "server/service_impl.h"
#include "server/soap_envelope.h"
#include "server/tree_lists.h"
#include "server/websvc_errors.h"
#include "server/zone_clock.h"

namespace {

using answer_t = bas::callback<void(int, bool)>;

// Answer of the single-device refresh when there is nothing to refresh.
constexpr int k_refresh_without_target = 1;

// The seventeen texts of a device record, for freeing the local copies.
void free_device_texts(_NODE_DEVICE_INFO& r) {
    r.GuId = swap_text(r.GuId, nullptr);
    r.URI = swap_text(r.URI, nullptr);
    r.SN = swap_text(r.SN, nullptr);
    r.LoginKey = swap_text(r.LoginKey, nullptr);
    r.Name = swap_text(r.Name, nullptr);
    r.Reserved1 = swap_text(r.Reserved1, nullptr);
    r.LastUpdate = swap_text(r.LastUpdate, nullptr);
    r.Channel = swap_text(r.Channel, nullptr);
    r.EthernetURI = swap_text(r.EthernetURI, nullptr);
    r.Reserved2 = swap_text(r.Reserved2, nullptr);
    r.Reserved3 = swap_text(r.Reserved3, nullptr);
    r.Reserved4 = swap_text(r.Reserved4, nullptr);
    r.Reserved5 = swap_text(r.Reserved5, nullptr);
    r.PowerValue = swap_text(r.PowerValue, nullptr);
    r.Screenshot = swap_text(r.Screenshot, nullptr);
    r.Software = swap_text(r.Software, nullptr);
    r.Description = swap_text(r.Description, nullptr);
}

// The fields that the device list and the single-device refresh share.
void read_device_fields(const CXml& at, _NODE_DEVICE_INFO& r) {
    r.URI = soap_text(at, "URI");
    r.SN = soap_text(at, "SN");
    r.LoginKey = soap_text(at, "LoginKey");
    r.Name = soap_text(at, "Name");
    r.LastUpdate = soap_text(at, "LastUpdate");
    r.MediaType = soap_int(at, "MediaType", 0, -1);
    r.Channel = soap_text(at, "Channel");
    r.EthernetURI = soap_text(at, "EthernetURI");
    r.PowerValue = soap_text(at, "PowerValue");
    r.OpenPrivacy = soap_int(at, "OpenPrivacy", 0, -1);
    r.Share = soap_int(at, "Share", 0, -1);
    r.Screenshot = soap_text(at, "Screenshot");
    r.Software = soap_text(at, "Software");
    r.Upgrade = soap_int(at, "Upgrade", 0, -1);
    r.Description = soap_text(at, "Description");
}

// A channel list names several channels when it has a comma after its
// first character.
bool lists_channels(const char* channels) {
    return channels && *channels && std::strchr(channels + 1, ',') != nullptr;
}

}  // namespace

void ServiceImpl::GetGroupList(callback_m* done) {
    // The time goes first so that the device list that this load chains is
    // judged against a fresh server time.
    GetTime(nullptr);
    i_call("GetGroupList", {}, &ServiceImpl::OnGetGroupList, done);
}

void ServiceImpl::OnGetGroupList(unsigned int code, const char* text, callback_m* done) {
    grouped_device_ids_.clear();
    if (code != 0) {
        answer_t(done).emit(static_cast<int>(code), false);
        return;
    }
    // A reply that holds no readable list (cut, not XML, a page of another
    // kind) says nothing about the groups: it fails and the tree stays.
    group_list list;
    if (!read_group_list(text, list)) {
        answer_t(done).emit(static_cast<int>(k_websvc_bad_status), false);
        return;
    }
    std::vector<int> ids;
    ids.reserve(list.groups.size());
    tree_.lock();
    for (const group_entry& g : list.groups) {
        ids.push_back(g.id);
        SetGroupNode(g.parent_id, g.id, list.texts.get(g.name), list.texts.get(g.comment));
        for (uint32_t k = 0; k < g.device_count; ++k)
            PlaceDeviceInGroup(g.id, list.device_ids[g.first_device + k]);
    }
    if (!ids.empty()) tree_.clear_invalid_group(ids.data(), static_cast<int>(ids.size()));
    tree_.unlock();
    GetDeviceList(done);
}

void ServiceImpl::SetGroupNode(int parent_id, int id, const char* name, const char* comment) {
    // Group 0 is the root; negative ids name no group the store can hold.
    if (id <= 0) return;
    void* group = tree_.find_group_by_id(id);
    if (!group) {
        void* parent = tree_.find_group_by_id(parent_id);
        if (!parent) return;
        group = tree_.get_node(id, NODE_GROUP);
        if (!group) return;
        device_r(parent).append_child(group);
    }
    _NODE_GROUP_INFO info{const_cast<char*>(name), const_cast<char*>(comment)};
    _NODE_INFO record{id, NODE_GROUP, &info, nullptr};
    device_r(group).set_device_config(DEVICE_COMMAND_INFO, &record, sizeof record);
}

void ServiceImpl::PlaceDeviceInGroup(int group_id, int device_id) {
    // Device 0 would be answered by the root itself, and negative ids name
    // nothing the store can hold.
    if (device_id <= 0) return;
    void* group = tree_.find_group_by_id(group_id);
    if (!group) group = tree_.get_root();
    if (void* device = tree_.find_device_by_id(device_id)) {
        void* parent = device_r(device).get_parent();
        if (parent && parent != group) {
            device_r(parent).delete_child_from_list(device);
            device_r(group).append_child(device);
        }
    } else if (void* created = tree_.get_node(device_id, NODE_DEVICE)) {
        device_r(group).append_child(created);
    }
    grouped_device_ids_.insert(device_id);
}

void ServiceImpl::GetDeviceList(callback_m* done) {
    i_call("GetDeviceList", {}, &ServiceImpl::OnGetDeviceList, done);
}

void ServiceImpl::OnGetDeviceList(unsigned int code, const char* text, callback_m* done) {
    listed_device_ids_.clear();
    const answer_t answer(done);
    if (code != 0) {
        answer.emit(static_cast<int>(code), false);
        return;
    }
    // Only a readable list may remove devices: a reply without one (cut,
    // not XML, a page of another kind) fails and leaves the tree as it was.
    device_list list;
    if (!read_device_list(text, list)) {
        answer.emit(static_cast<int>(k_websvc_bad_status), false);
        return;
    }
    // The zone is worked out once for the list, not once per device.
    const zone_clock clock(server_time_);
    std::vector<int> ids;
    ids.reserve(list.devices.size());
    tree_.lock();
    for (const device_entry& d : list.devices) {
        ids.push_back(d.id);
        listed_device_ids_.insert(d.id);
        i_load_device(d, list.texts, clock);
    }
    RemoveUnlistedDevices();
    tree_.clear_invalid_device(ids.empty() ? nullptr : ids.data(), static_cast<int>(ids.size()));
    tree_.unlock();
    answer.emit(0, true);
}

void ServiceImpl::i_load_device(const device_entry& entry, list_texts& texts,
                                const zone_clock& clock) {
    const int id = entry.id;
    const uint64_t server_seconds = clock.reference_seconds();
    void* node = tree_.find_device_by_id(id);
    if (!node) {
        node = tree_.get_node(id, NODE_DEVICE);
        if (!node) return;
        device_r(tree_.get_root()).append_child(node);
    }
    const device_r device(node);
    // The record points into the list's own texts: the node copies them.
    const auto text = [&](device_field f) { return texts.get(entry.fields[f]); };
    const auto number = [&](device_field f) { return texts.number(entry.fields[f], 0, -1); };
    _NODE_DEVICE_INFO r{};
    r.GuId = text(df_guid);
    r.URI = text(df_uri);
    r.SN = text(df_sn);
    r.LoginKey = text(df_login_key);
    r.UseTransferService = user_info_.UseTransferService;
    r.Name = text(df_name);
    r.LastUpdate = text(df_last_update);
    r.MediaType = number(df_media_type);
    r.Channel = text(df_channel);
    r.EthernetURI = text(df_ethernet_uri);
    r.PowerValue = text(df_power_value);
    r.OpenPrivacy = number(df_open_privacy);
    r.Share = number(df_share);
    r.Screenshot = text(df_screenshot);
    r.Software = text(df_software);
    r.Upgrade = number(df_upgrade);
    r.Description = text(df_description);
    _NODE_INFO record{id, NODE_DEVICE, &r, nullptr};
    bool compared = false;
    bool online = false;
    if (server_seconds != 0 && r.LastUpdate) {
        const uint64_t last = clock.seconds(r.LastUpdate);
        online = server_seconds - last < static_cast<uint64_t>(k_online_window_seconds) ||
                 server_seconds < last;
        device.set_online(online);
        compared = true;
    }
    if (lists_channels(r.Channel)) record.NodeType = NODE_MULTI_DEVICE;
    device.set_device_config(DEVICE_COMMAND_INFO, &record, sizeof record);
    tree_.update_sn(node, r.SN);
    // Channels of a device whose state was not judged follow the device. A
    // device that now has a single channel keeps no channel nodes of an
    // earlier list.
    if (record.NodeType == NODE_MULTI_DEVICE)
        i_load_channels(device, r.Channel, compared ? online : device.is_online());
    else
        tree_.set_channels(node, nullptr, 0, false);
}

void ServiceImpl::i_load_channels(const device_r& device, const char* channels, bool online) {
    std::vector<std::string> names;
    std::vector<int> numbers;
    std::string_view rest(channels);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view piece = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (piece.empty()) continue;
        const std::size_t colon = piece.find(':');
        const std::string_view number_text = piece.substr(0, colon);
        std::string name;
        if (colon != std::string_view::npos) {
            for (const char c : piece.substr(colon + 1))
                if (c != ':' && name.size() < k_channel_name_area - 1) name += c;
        }
        const int number =
            number_text.size() < k_channel_number_area
                ? cstring_toint(number_text.data(), static_cast<int32_t>(number_text.size()))
                : -1;
        if (number < 0 || number > k_max_channel_number) continue;
        numbers.push_back(number);
        names.push_back(std::move(name));
    }
    std::vector<_NODE_CHANNEL_INFO> list;
    list.reserve(numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) list.push_back({numbers[i], names[i].data()});
    // In place: a channel that stays keeps its node, so a handle the
    // application holds across the reload still reaches it.
    tree_.set_channels(device.x_self(), list.data(), static_cast<int>(list.size()), online);
}

void ServiceImpl::RemoveUnlistedDevices() {
    if (listed_device_ids_.empty() || grouped_device_ids_.empty()) return;
    grouped_device_ids_.erase_all_of(listed_device_ids_);
    for (const int id : grouped_device_ids_.ordered()) tree_.delete_node(id);
}

void ServiceImpl::GetDeviceInfoByIDNew(const char* id, device_r* node, callback_m* done) {
    if (!id || !*id || !node || !*node) {
        answer_t(done).emit(k_refresh_without_target, false);
        return;
    }
    // The node stays alive until its reply, even when a reload removes it
    // from the tree meanwhile.
    retained<device_r> target(*node);
    i_call_bound(
        "GetDeviceInfoByIDNew", {{"did", id}},
        i_bind_fn([target](ServiceImpl* s, unsigned int code, const char* text,
                           callback_m* d) { s->OnGetDeviceInfoByIDNew(target, code, text, d); },
                  done));
}

void ServiceImpl::OnGetDeviceInfoByIDNew(const retained<device_r>& node, unsigned int code,
                                         const char* text, callback_m* done) {
    const answer_t answer(done);
    if (code != 0) {
        answer.emit(static_cast<int>(code), false);
        return;
    }
    soap_decode(xml_, text);
    CXml at(xml_);
    soap_walk_by_name(at, "GetDeviceInfoByIDNew");
    _NODE_DEVICE_INFO r{};
    _NODE_INFO record{0, NODE_DEVICE, &r, nullptr};
    read_device_fields(at, r);
    r.GuId = soap_text(at, "ID");
    node.get().set_device_config(DEVICE_COMMAND_INFO, &record, sizeof record);
    free_device_texts(r);
    answer.emit(0, true);
}

bool ServiceImpl::ApplyTransferConfigs() {
    for (const _QVDeviceTransferConfig* config : transfer_config_list_) {
        if (grouped_device_ids_.contains(config->DeviceID)) continue;
        // Id 0 would be answered by the root, whose record is a group's.
        void* node = config->DeviceID > 0 ? tree_.find_device_by_id(config->DeviceID) : nullptr;
        if (!node) return false;
        const device_r device(node);
        void* live = nullptr;
        int size = 0;
        device.get_device_config(DEVICE_COMMAND_INFO, &live, &size);
        auto* info = static_cast<_NODE_INFO*>(live);
        if (!info || !node_type_is_device(info->NodeType)) continue;
        if (info->Info)
            static_cast<_NODE_DEVICE_INFO*>(info->Info)->UseTransferService =
                config->UseTransferService;
        if (!config->ServiceID) continue;
        for (const QVTransferServiceInfoEx* service : transfer_info_list_) {
            if (!service->TransferServiceID ||
                std::strcmp(service->TransferServiceID, config->ServiceID) != 0)
                continue;
            _NODE_TRANSFER_INFO relay{service->NATServerIP1,  service->NATServerPort1,
                                      service->NATServerIP2,  service->NATServerPort2,
                                      service->RelayServerIP, service->RelayServerPort};
            _NODE_INFO record{info->ID, info->NodeType, nullptr, &relay};
            device.set_device_config(DEVICE_COMMAND_TRANSFER, &record, sizeof record);
            break;
        }
    }
    return true;
}
