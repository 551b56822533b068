#include "node_text.h"

namespace qv::tree {
namespace {

std::optional<QString> text_of(int (*read)(sdk_node_handle, char**), sdk_node_handle node) {
    char* text = nullptr;
    if (node == nullptr || read(node, &text) != 0 || text == nullptr) return std::nullopt;
    return QString::fromUtf8(text);
}

}  // namespace

std::optional<QString> node_name(sdk_node_handle node) {
    return text_of(sdk_node_get_name, node);
}
std::optional<QString> node_sn(sdk_node_handle node) {
    return text_of(sdk_node_get_sn, node);
}
std::optional<QString> node_uri(sdk_node_handle node) {
    return text_of(sdk_node_get_uri, node);
}

QString node_name_or(sdk_node_handle node, const QString& fallback) {
    return node_name(node).value_or(fallback);
}

int node_type(sdk_node_handle node) {
    int type = 0;
    if (node != nullptr) sdk_node_get_type(node, &type);
    return type;
}

bool node_online(sdk_node_handle node) {
    bool online = false;
    if (node != nullptr) sdk_node_is_online(node, &online);
    return online;
}

unsigned node_id(sdk_node_handle node) {
    unsigned id = 0xFFFFFFFF;
    if (node != nullptr) sdk_node_get_id(node, &id);
    return id;
}

int node_child_count(sdk_node_handle node) {
    int count = 0;
    if (node == nullptr || sdk_node_get_child_count(node, &count) != 0) return 0;
    return count;
}

sdk_node_handle node_child_at(sdk_node_handle node, int index) {
    sdk_node_handle child = nullptr;
    if (node != nullptr) sdk_node_get_child_at(node, index, &child);
    return child;
}

}  // namespace qv::tree
