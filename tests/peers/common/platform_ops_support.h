#pragma once
// What the simulated platform's operations share: the call's context (the
// account state, the reply writer, the signed-in user) and small reads and
// writes of the state.

#include <algorithm>
#include <optional>
#include <string>

#include "platform_elements.h"
#include "platform_pictures.h"
#include "platform_reply.h"

namespace platform {

struct op_context_t {
    ptree& tree;
    const reply_writer_t& out;
    const soap_call_t& call;
    std::string user;  // the signed-in user's name, or empty
    std::string host;  // "address:port" where the client reached us
};

inline std::string arg_text(const op_context_t& c, const std::string& name) {
    return arg(c.call.inner, name).value_or("");
}

inline int arg_int(const op_context_t& c, const std::string& name) {
    const std::string v = arg_text(c, name);
    return is_integer(v) ? std::stoi(v) : 0;
}

// The array under key, made when missing.
inline ptree& array_of(ptree& tree, const std::string& key) {
    if (auto found = tree.get_child_optional(key)) return *found;
    return tree.put_child(key, ptree());
}

// The first item of the array under key whose field equals value.
inline ptree* find_item(ptree& tree, const std::string& key, const std::string& field,
                        const std::string& value) {
    auto list = tree.get_child_optional(key);
    if (!list) return nullptr;
    for (auto& item : *list)
        if (item.second.get<std::string>(field, "") == value) return &item.second;
    return nullptr;
}

// Removes the first such item; false when there is none.
inline bool erase_item(ptree& tree, const std::string& key, const std::string& field,
                       const std::string& value) {
    auto list = tree.get_child_optional(key);
    if (!list) return false;
    for (auto it = list->begin(); it != list->end(); ++it) {
        if (it->second.get<std::string>(field, "") == value) {
            list->erase(it);
            return true;
        }
    }
    return false;
}

// One more than the largest id of the array, and at least floor.
inline int next_id(const ptree& tree, const std::string& key, int floor) {
    int top = floor - 1;
    if (auto list = tree.get_child_optional(key))
        for (const auto& item : *list) top = std::max(top, item.second.get<int>("ID", 0));
    return top + 1;
}

inline void push_value(ptree& array, const std::string& value) {
    ptree v;
    v.put_value(value);
    array.push_back({"", v});
}

inline ptree* find_user(op_context_t& c, const std::string& name) {
    return find_item(c.tree, "users", "name", name);
}

inline bool captcha_ok(const op_context_t& c, const std::string& given) {
    return given == c.tree.get<std::string>("captcha", "1234");
}

inline answer_t bool_result(const op_context_t& c, bool value) {
    return c.out.text_result(c.call.op, value ? "true" : "false");
}

inline answer_t code_result(const op_context_t& c, int code, const std::string& description) {
    return c.out.code_result(c.call.op, code, description);
}

}  // namespace platform
