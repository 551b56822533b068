// Group and device editing. Only a new group reaches the cached tree; the
// other edits show in it at the next reload.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bas/callback.h"
#include "server/mem_text.h"
#include "server/service_impl.h"
#include "server/soap_envelope.h"
#include "server/websvc_errors.h"

namespace {

using bool_answer = bas::callback<void(int, bool)>;

// What the binding answers when there is no device id: the caller reads
// this number as a refusal.
constexpr int k_no_device = -1;

std::optional<std::string> keep_text(const char* text) {
    return text ? std::optional<std::string>(text) : std::nullopt;
}

const char* text_of(const std::optional<std::string>& kept) {
    return kept ? kept->c_str() : nullptr;
}

}  // namespace

void ServiceImpl::AddGroup(const char* name, const char* comment, int parent, callback_m* done) {
    // The reply needs the request's texts, which the caller may free at once.
    auto kept =
        std::make_shared<const std::pair<std::optional<std::string>, std::optional<std::string>>>(
            keep_text(name), keep_text(comment));
    i_call_bound(
        "AddGroup", {{"name", name}, {"comment", comment}, {"parentID", parent}},
        i_bind_fn(
            [kept, parent](ServiceImpl* s, unsigned int code, const char* text, callback_m* d) {
                s->OnAddGroup(text_of(kept->first), text_of(kept->second), parent, code, text, d);
            },
            done));
}

void ServiceImpl::OnAddGroup(const char* name, const char* comment, int parent, unsigned int code,
                             const char* text, callback_m* done) {
    const bool_answer answer(done);
    if (code != 0) {
        answer.emit(static_cast<int>(code), false);
        return;
    }
    const mem_text_t result(soap_result_text(xml_, text, "AddGroup"));
    const int id = soap_leading_int(result.get());
    if (id >= 1) {
        tree_.lock();
        if (void* group = tree_.get_node(id, NODE_GROUP)) {
            _NODE_GROUP_INFO info{const_cast<char*>(name), const_cast<char*>(comment)};
            _NODE_INFO record{id, NODE_GROUP, &info, nullptr};
            device_r(group).set_device_config(DEVICE_COMMAND_INFO, &record, sizeof record);
            // A group already in a list stays there: the store ignores a
            // second parent.
            if (void* under = tree_.find_group_by_id(parent)) device_r(under).append_child(group);
        }
        tree_.unlock();
    }
    answer.emit(0, true);
}

void ServiceImpl::ModifyGroup(_QVGroupInfo& group, callback_m* done) {
    CXml doc;
    BuildEnvelope("ModifyGroup", doc, MSG_TYPE_CLIENT);
    // Fields of the packed record are read by value.
    const int32_t id = group.ID;
    const char* name = group.Name;
    const char* comment = group.Comment;
    const int32_t parent = group.ParentID;
    const int32_t* devices = group.Devices;
    const int32_t count = devices ? group.DeviceCount : 0;
    doc.new_child("g", nullptr);
    soap_arg_int(doc, "ID", id);
    soap_arg(doc, "Name", name);
    soap_arg(doc, "Comment", comment);
    soap_arg_int(doc, "ParentID", parent);
    doc.new_child("Devices", nullptr);
    for (int32_t i = 0; i < count; ++i) soap_arg_int(doc, "int32", devices[i]);
    doc.get_parent().get_parent();
    i_send("ModifyGroup", doc, MSG_TYPE_CLIENT, &ServiceImpl::OnBooleanResult, done);
}

void ServiceImpl::MoveGroup(int group, int parent, callback_m* done) {
    i_call("MoveGroup", {{"groupID", group}, {"parentID", parent}}, &ServiceImpl::OnBooleanResult,
           done);
}

void ServiceImpl::DeleteGroup(int group, callback_m* done) {
    i_call("DeleteGroup", {{"groupID", group}}, &ServiceImpl::OnBooleanResult, done);
}

void ServiceImpl::ChangeDeviceGroup(int device, int group, callback_m* done) {
    i_call("ChangeDeviceGroup", {{"deviceID", device}, {"groupID", group}},
           &ServiceImpl::OnChangeDeviceGroup, done);
}

void ServiceImpl::OnChangeDeviceGroup(unsigned int code, const char* text, callback_m* done) {
    const bool_answer answer(done);
    if (code != 0) {
        answer.emit(static_cast<int>(code), false);
        return;
    }
    const mem_text_t result(soap_result_text(xml_, text, "ChangeDeviceGroup"));
    answer.emit(0, result && std::string_view(result.get()) != "false");
}

void ServiceImpl::RenameDevice(int device, const char* name, callback_m* done) {
    i_call("RenameDevice", {{"deviceID", device}, {"newName", name}}, &ServiceImpl::OnBooleanResult,
           done);
}

void ServiceImpl::BindDevice(const char* sn, const char* pass, callback_m* done) {
    i_call("BindDevice", {{"sn", sn}, {"pass", pass}}, &ServiceImpl::OnBindDevice, done);
}

void ServiceImpl::OnBindDevice(unsigned int code, const char* text, callback_m* done) {
    const bas::callback<void(int, int)> answer(done);
    if (code != 0) {
        answer.emit(static_cast<int>(code), k_no_device);
        return;
    }
    const mem_text_t result(soap_result_text(xml_, text, "BindDevice"));
    // Without a result the code goes first: in the value's place it would
    // be taken for the new device's id.
    if (!result) {
        answer.emit(static_cast<int>(k_websvc_bind_no_result), k_no_device);
        return;
    }
    answer.emit(0, soap_leading_int(result.get()));
}

void ServiceImpl::UnbindDevice(int device, callback_m* done) {
    i_call("UnbindDevice", {{"deviceID", device}}, &ServiceImpl::OnBooleanResult, done);
}
