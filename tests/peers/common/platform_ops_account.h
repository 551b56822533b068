/*
 * Simulates the platform's account operations over a shared ptree. Users sit in the "users" array,
 * each with a top-level name and pass plus an info subtree, and privacy flags sit on entries of
 * "devices". account_op dispatches on the operation name, reads its arguments as text, changes the
 * tree in place and answers with a boolean, a code with a message, or plain text. An operation it
 * does not handle yields nullopt. ModifyPassword, SetPrivacy, GetPrivacy and UpdateUserName are
 * missing from the public list; ModifyPassword and UpdateUserName act on the signed-in user
 * c.user.
 */
#pragma once
// The simulated platform's account operations: registration in its forms,
// name checks, captchas, password change and resets, privacy, user name and
// feedback. Their codes are the platform's, and differ by operation (see
// account_codes).

#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "platform_ops_support.h"

namespace platform {

namespace account_codes {
// The name check, the registrations with a mobile number, the
// nickname check and feedback: 0 done (a free name), 1 taken.
constexpr int done = 0;
constexpr int taken = 1;
// The e-mail registration, the captcha request and the password resets:
// 1 done, 2 the name taken (registration) or unknown (reset), 3 the
// address or number not the user's, 5 a wrong captcha.
constexpr int sent = 1;
constexpr int name_refused = 2;
constexpr int not_users = 3;
constexpr int wrong_captcha = 5;
}  // namespace account_codes

// Operations that answer before any sign-in: the call interface runs them
// on an object of their own that never signs in.
inline bool account_op_is_public(const std::string& op) {
    // Names are compared exactly, with case.
    static const std::set<std::string> ops = {"RegisterUser",
                                              "RegisterAndBindUser",
                                              "UserExists",
                                              "RegisterUserWithMobile",
                                              "RegisterUserWithEmail",
                                              "RequestMobileCaptcha",
                                              "RequestMobileAuthCode",
                                              "ResetPasswordByEMail",
                                              "ResetPasswordByMobile",
                                              "RegisterUserByMobile",
                                              "NickNameExists",
                                              "AuthenticateWithCaptcha",
                                              "Request2StepCaptcha",
                                              "Version",
                                              "Feedback"};
    return ops.count(op) != 0;
}

// The name is stored both at the top and as info.Name, and empty strings stand for an unknown
// mobile, email or nickname. No duplicate check is made here, so the callers test first.
inline void add_user(op_context_t& c, const std::string& name, const std::string& pass,
                     const std::string& mobile, const std::string& email, const std::string& nick) {
    ptree u;
    u.put("name", name);
    u.put("pass", pass);
    u.put("info.Name", name);
    u.put("info.NickName", nick);
    u.put("info.Mobile", mobile);
    u.put("info.Email", email);
    array_of(c.tree, "users").push_back({"", u});
}

inline ptree* find_user_by_info(op_context_t& c, const std::string& field,
                                const std::string& value) {
    // An empty value never matches, so users stored with a blank mobile or nickname do not count
    // as holding it.
    if (value.empty()) return nullptr;
    if (auto users = c.tree.get_child_optional("users"))
        for (auto& u : *users)
            if (u.second.get<std::string>("info." + field, "") == value) return &u.second;
    return nullptr;
}

inline std::optional<answer_t> account_op(op_context_t& c) {
    namespace k = account_codes;
    const std::string& op = c.call.op;
    const auto a = [&](const char* name) { return arg_text(c, name); };
    if (op == "RegisterUser" || op == "RegisterAndBindUser") {
        // A name already held answers false and leaves the tree unchanged.
        if (find_user(c, a("name"))) return bool_result(c, false);
        add_user(c, a("name"), a("pass"), "", "", "");
        return bool_result(c, true);
    }
    if (op == "ModifyPassword") {
        // Looks up the signed-in user, not an argument, and the old password must match exactly.
        ptree* u = find_user(c, c.user);
        if (!u || u->get<std::string>("pass", "") != a("oldPass")) return bool_result(c, false);
        u->put("pass", a("newPass"));
        return bool_result(c, true);
    }
    if (op == "UserExists") {
        if (find_user(c, a("userName"))) return code_result(c, k::taken, "User exists");
        return code_result(c, k::done, "");
    }
    if (op == "RegisterUserWithMobile" || op == "RegisterUserByMobile") {
        const bool by_mobile = op == "RegisterUserByMobile";
        // RegisterUserByMobile uses the mobile number as the user name and also stores a nickname;
        // RegisterUserWithMobile takes a separate name.
        const std::string name = by_mobile ? a("mobile") : a("name");
        // The captcha is checked first, so a wrong captcha answers 5 even for a taken name. A held
        // name or mobile then answers 1.
        if (!captcha_ok(c, a("captcha"))) return code_result(c, k::wrong_captcha, "Wrong captcha");
        if (find_user(c, name) || find_user_by_info(c, "Mobile", a("mobile")))
            return code_result(c, k::taken, "User exists");
        add_user(c, name, a("pass"), a("mobile"), "", by_mobile ? a("nickname") : "");
        return code_result(c, k::done, "OK");
    }
    if (op == "RegisterUserWithEmail") {
        // Only the name is checked, so two users may share an address. A taken name gives 2 here,
        // where the mobile forms give 1.
        if (find_user(c, a("name"))) return code_result(c, k::name_refused, "User exists");
        add_user(c, a("name"), a("pass"), "", a("email"), "");
        return code_result(c, k::sent, "OK");
    }
    // Always answers sent.
    if (op == "RequestMobileCaptcha" || op == "RequestMobileAuthCode")
        return code_result(c, k::sent, "Sent");
    if (op == "ResetPasswordByEMail") {
        ptree* u = find_user(c, a("name"));
        if (!u) return code_result(c, k::name_refused, "No such user");
        // Both checks can pass without any change to the tree.
        if (u->get<std::string>("info.Email", "") != a("email"))
            return code_result(c, k::not_users, "Not the user's address");
        return code_result(c, k::sent, "Mail sent");
    }
    if (op == "ResetPasswordByMobile") {
        if (!captcha_ok(c, a("captcha"))) return code_result(c, k::wrong_captcha, "Wrong captcha");
        ptree* u = find_user(c, a("name"));
        if (!u) return code_result(c, k::name_refused, "No such user");
        if (u->get<std::string>("info.Mobile", "") != a("mobile"))
            return code_result(c, k::not_users, "Not the user's number");
        // The captcha, the name and the number are checked in that order, and only when all pass
        // is the password replaced.
        u->put("pass", a("newpass"));
        return code_result(c, k::sent, "OK");
    }
    if (op == "SetPrivacy") {
        bool any = false;
        // sns is a comma-separated list of serials. Each known device gets the new status and
        // unknown ones are skipped. The answer is true if at least one matched, so an empty list
        // gives false.
        std::istringstream sns(a("sns"));
        for (std::string sn; std::getline(sns, sn, ',');) {
            if (ptree* d = find_item(c.tree, "devices", "SN", sn)) {
                d->put("OpenPrivacy", a("privacyStatus"));
                any = true;
            }
        }
        return bool_result(c, any);
    }
    if (op == "GetPrivacy") {
        const ptree* d = find_item(c.tree, "devices", "SN", a("sn"));
        // An unknown serial and a missing flag both answer empty text.
        return c.out.text_result(op, d ? d->get<std::string>("OpenPrivacy", "") : "");
    }
    if (op == "UpdateUserName") {
        if (!captcha_ok(c, a("captCha"))) return code_result(c, k::wrong_captcha, "Wrong captcha");
        // The new name must be free. Only info.Name of the signed-in user changes; its top-level
        // name stays.
        if (find_user(c, a("userName"))) return code_result(c, k::taken, "User exists");
        if (ptree* u = find_user(c, c.user)) u->put("info.Name", a("userName"));
        // Success carries no message.
        return c.out.code_result(op, k::done, std::nullopt);
    }
    if (op == "NickNameExists") {
        if (find_user_by_info(c, "NickName", a("nickName")))
            return code_result(c, k::taken, "Nickname exists");
        return c.out.code_result(op, k::done, std::nullopt);
    }
    if (op == "Feedback") return code_result(c, k::done, "Thanks");
    if (op == "AuthenticateWithCaptcha") {
        const ptree* u = find_user(c, a("name"));
        // The captcha is checked only after the name and password match.
        return bool_result(
            c, u && u->get<std::string>("pass", "") == a("pass") && captcha_ok(c, a("captcha")));
    }
    // True only when the name is known.
    if (op == "Request2StepCaptcha") return bool_result(c, find_user(c, a("name")) != nullptr);
    return std::nullopt;
}

}  // namespace platform
