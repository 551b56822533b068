// Device sharing: the shared-device list, share orders, cancelling shares
// and one device's sharing state.

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "bas/callback.h"
#include "bas/cstring.h"
#include "bas/mem.h"
#include "server/mem_text.h"
#include "server/service_impl.h"
#include "server/soap_envelope.h"
#include "server/websvc_errors.h"
#include "server/websvc_limits.h"

namespace {

// A text field of a caller's record, which need not be terminated inside
// its field.
std::string field_text(const char* field, std::size_t size) {
    // strnlen stops at the field's size, so a full field with no terminator still gives exactly
    // size characters. For example, a char[4] holding ABCD gives "ABCD".
    return std::string(field, strnlen(field, size));
}

// 0 only for the word "false" in any case; an element without text is 1.
bool online_flag(const CXml& entry) {
    // With no is_Online element the device counts as offline. When the element is present, "FALSE"
    // gives false but "0" or "no" gives true, because only the word false compares equal.
    if (!soap_has(entry, "is_Online")) return false;
    const mem_text_t text(soap_text(entry, "is_Online"));
    if (!text) return true;
    constexpr std::string_view k_false = "false";
    const std::string_view value(text.get());
    return cstring_compare_nocase(value.data(), static_cast<int32_t>(value.size()), k_false.data(),
                                  static_cast<int32_t>(k_false.size())) != 0;
}

// The Tags element: as many slots as it has children (up to the bound),
// filled from its first "string" child on while siblings last.
void read_tags(const CXml& entry, _DeviceInfoNew& r) {
    CXml tags(entry);
    if (!tags.first_child("Tags")) return;
    // The slots are counted from every child of Tags, whatever its name, and capped at
    // k_websvc_max_device_tags. Slots that are never filled stay as empty, zeroed strings.
    const int count = std::min(tags.child_count(), k_websvc_max_device_tags);
    if (count <= 0) return;
    char* slots = mem_typed_zalloc<char>(static_cast<uint32_t>(count) * k_device_tag_size);
    r.Tags = slots;
    // TagCount is set before the first string child is looked for, so Tags with no string child
    // still report count empty tags.
    r.TagCount = count;
    if (!tags.first_child("string")) return;
    int i = 0;
    do {
        const mem_text_t text(tags.get_string());
        // Each tag is copied into its own fixed slot of k_device_tag_size bytes, at offset i times
        // that size.
        soap_copy_fixed(slots + static_cast<std::size_t>(i) * k_device_tag_size, k_device_tag_size,
                        text.get());
    } while (++i < count && tags.next_sibling(nullptr));
}

_DeviceInfoNew* read_shared_device(const CXml& entry) {
    // Zero-filled, so text fields that are missing stay empty. The record passes to
    // device_info_new_list_, which ClearDeviceInfoNewList empties.
    auto* r = mem_typed_zalloc<_DeviceInfoNew>(1);
    soap_fixed_text(entry, "ID", r->ID);
    soap_fixed_text(entry, "SN", r->SN);
    soap_fixed_text(entry, "Name", r->Name);
    soap_fixed_text(entry, "URI", r->URI);
    soap_fixed_text(entry, "EthernetURI", r->EthernetURI);
    soap_fixed_text(entry, "LastUpdate", r->LastUpdate);
    r->MediaType = soap_int(entry, "MediaType", 0, -1);
    soap_fixed_text(entry, "Channel", r->Channel);
    r->is_Online = online_flag(entry);
    r->Share = soap_int(entry, "Share", 0, -1);
    r->Upgrade = soap_int(entry, "Upgrade", 0, -1);
    soap_fixed_text(entry, "Model", r->Model);
    soap_fixed_text(entry, "Hardware", r->Hardware);
    soap_fixed_text(entry, "Software", r->Software);
    soap_fixed_text(entry, "LoginKey", r->LoginKey);
    soap_fixed_text(entry, "Screenshot", r->Screenshot);
    soap_fixed_text(entry, "Description", r->Description);
    read_tags(entry, *r);
    return r;
}

// "ds" with one "DeviceShare" per record.
void share_orders(CXml& doc, const _DeviceShareInfo* shares, int count) {
    // new_child moves the cursor into the new element. Each get_parent climbs back out, so every
    // DeviceShare ends up as a sibling and the cursor ends where it began.
    doc.new_child("ds", nullptr);
    // A null array or a count of zero or less leaves ds empty, and the request is still sent.
    for (int i = 0; shares && i < count; ++i) {
        const _DeviceShareInfo& s = shares[i];
        doc.new_child("DeviceShare", nullptr);
        soap_arg(doc, "DeviceID", field_text(s.DeviceID, sizeof s.DeviceID).c_str());
        soap_arg(doc, "Tags", field_text(s.Tags, sizeof s.Tags).c_str());
        soap_arg(doc, "Description", field_text(s.Description, sizeof s.Description).c_str());
        doc.get_parent();
    }
    doc.get_parent();
}

}  // namespace

void ServiceImpl::GetShareDevice(int page, const char* tags, bool online, callback_m* done) {
    // The platform's element "isOnlie" is spelled so.
    i_call("GetShareDevice", {{"pageIndex", page}, {"tags", tags}, {"isOnlie", online ? "1" : "0"}},
           &ServiceImpl::OnGetShareDevice, done);
}

void ServiceImpl::OnGetShareDevice(unsigned int code, const char* text, callback_m* done) {
    // Every reply replaces the list, a failed one with nothing.
    ClearDeviceInfoNewList();
    const bas::callback<void(int, bool)> answer(done);
    CXml at;
    // i_result_of returns nonzero for a transport failure or a refused reply, and otherwise leaves
    // at on the result.
    if (const int failed = i_result_of("GetShareDevice", code, text, at)) {
        answer.emit(failed, false);
        return;
    }
    // With no name given, every child counts as a device, up to k_websvc_max_page_entries per
    // page.
    soap_each_child(at, nullptr, k_websvc_max_page_entries, [&](const CXml& entry) {
        device_info_new_list_.push_back(read_shared_device(entry));
    });
    answer.emit(0, true);
}

void ServiceImpl::CancelDeviceShare(const char* ids, callback_m* done) {
    i_call("CancelDeviceShare", {{"ids", ids}}, &ServiceImpl::OnCodeResult, done);
}

void ServiceImpl::UpdateDeviceShare(_DeviceShareInfo* shares, int count, callback_m* done) {
    // The envelope is built by hand because the share orders are nested elements, which the flat
    // argument list of i_call does not hold. SetDeviceShare builds the same body under its own
    // name.
    CXml doc;
    BuildEnvelope("UpdateDeviceShare", doc, MSG_TYPE_CLIENT);
    share_orders(doc, shares, count);
    i_send("UpdateDeviceShare", doc, MSG_TYPE_CLIENT, &ServiceImpl::OnCodeResult, done);
}

void ServiceImpl::SetDeviceShare(_DeviceShareInfo* shares, int count, callback_m* done) {
    CXml doc;
    BuildEnvelope("SetDeviceShare", doc, MSG_TYPE_CLIENT);
    share_orders(doc, shares, count);
    i_send("SetDeviceShare", doc, MSG_TYPE_CLIENT, &ServiceImpl::OnCodeResult, done);
}

void ServiceImpl::GetDeviceShareStateById(const char* id, callback_m* done) {
    i_call("GetDeviceShareStateById", {{"deviceid", id}}, &ServiceImpl::OnGetDeviceShareStateById,
           done);
}

void ServiceImpl::OnGetDeviceShareStateById(unsigned int code, const char* text, callback_m* done) {
    // The platform's Code goes first, where a transport failure would be.
    const bas::callback<void(int, int)> answer(done);
    if (code != 0) {
        answer.emit(static_cast<int>(code), -1);
        return;
    }
    soap_code_t reply;
    // On a reply that cannot be read the caller gets the bad-reply code with -1 as the state.
    if (!soap_code_by_position(xml_, text, reply)) {
        answer.emit(static_cast<int>(k_websvc_bad_reply), -1);
        return;
    }
    // The platform's Code is passed even when it is nonzero. The state is the leading integer of
    // the Description.
    answer.emit(reply.code, soap_leading_int(reply.description.c_str()));
}
