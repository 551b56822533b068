#pragma once
// The simulated platform's management endpoint: the administrator's
// sign-in, user accounts, bindings and a camera's platform record. Results
// of the user operations: 0 done, 1 refused; a binding answers the device's
// id or -1.

#include <optional>
#include <string>

#include "platform_ops_support.h"

namespace platform {

inline bool admin_credentials_ok(const ptree& tree, const std::string& name,
                                 const std::string& pass) {
    if (auto admins = tree.get_child_optional("admins"))
        for (const auto& a : *admins)
            if (a.second.get<std::string>("name", "") == name &&
                a.second.get<std::string>("pass", "") == pass)
                return true;
    return false;
}

// Every operation but "Authenticate", which the state answers itself (it
// opens the session).
inline std::optional<answer_t> admin_op(op_context_t& c) {
    constexpr int done = 0;
    constexpr int refused = 1;
    const std::string& op = c.call.op;
    const auto a = [&](const char* name) { return arg_text(c, name); };
    const auto number = [&](int v) { return c.out.text_result(op, std::to_string(v)); };
    if (op == "RegisterUser") {
        if (a("userName").empty() || find_user(c, a("userName"))) return number(refused);
        ptree u;
        u.put("name", a("userName"));
        u.put("pass", a("passWord"));
        array_of(c.tree, "users").push_back({"", u});
        return number(done);
    }
    if (op == "DeleteUser")
        return number(erase_item(c.tree, "users", "name", a("userName")) ? done : refused);
    if (op == "ResetUserPassWord") {
        ptree* u = find_user(c, a("userName"));
        if (u) u->put("pass", c.tree.get<std::string>("reset_password", "123456"));
        return number(u ? done : refused);
    }
    if (op == "BindDevice") {
        const ptree* d = find_item(c.tree, "devices", "SN", a("sn"));
        if (!d || !find_user(c, a("userName"))) return number(-1);
        return number(d->get<int>("ID", -1));
    }
    if (op == "UnbindDevice") {
        const bool known =
            find_user(c, a("userName")) && find_item(c.tree, "devices", "SN", a("sn"));
        return number(known ? done : refused);
    }
    if (op == "GetDeviceInfoBySN") {
        const ptree* d = find_item(c.tree, "devices", "SN", a("sn"));
        return c.out.result(op, d ? c.out.elements(*d, 3) : "");
    }
    return std::nullopt;
}

}  // namespace platform
