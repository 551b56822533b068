/*
 * Keeps the simulated platform's whole account as one Boost property tree parsed from JSON,
 * together with user and administrator sessions and an optional cache of list answers, all behind
 * one mutex. Control-side methods replace or edit the tree and clear what depends on it. call
 * answers one parsed SOAP call by endpoint, handling sign-in, lists and a few fixed operations
 * itself. It offers the rest in turn to the domain handlers, which see the tree, a reply writer
 * and the call through op_context_t. Sessions exist only as tokens handed out in Set-Cookie
 * headers and looked up on each later call.
 */
#pragma once
// The simulated platform's account state and its operations: users with
// their sign-in answers and records, groups, devices, relay services and
// settings, alarms, notices and shared devices, from a JSON fixture (see
// default_fixture below for its form).

#include <boost/property_tree/json_parser.hpp>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "platform_elements.h"
#include "platform_http.h"
#include "platform_ops_account.h"
#include "platform_ops_admin.h"
#include "platform_ops_alarms.h"
#include "platform_ops_groups.h"
#include "platform_ops_patrol.h"
#include "platform_ops_records.h"
#include "platform_ops_service.h"
#include "platform_ops_sharing.h"
#include "platform_reply.h"  // first: it sets up the Boost headers

namespace platform {

// A small account: one user, two groups, three devices.
inline const char* default_fixture() {
    // Loaded by the constructor. require_session is true, so operations that are not public need
    // the sign-in cookie; the groups' Devices arrays list device IDs.
    return R"({
  "time": "2015-08-20T10:11:12.345",
  "require_session": true,
  "users": [
    {"name": "demo", "pass": "secret",
     "info": {"ID": 7, "Name": "demo", "NickName": "Demo", "Tel": "", "Mobile": "13800000000",
              "Address": "Somewhere", "RegDate": "2014-01-02T03:04:05",
              "LastLoginDate": "2015-08-19T10:00:00", "Email": "demo@example.com",
              "EmailValid": 1, "Actor": 2, "Roles": ["user", "viewer"],
              "UseAlarmService": 1, "UseTransferService": 0}}
  ],
  "groups": [
    {"ID": 5, "Name": "Shop", "Comment": "front", "ParentID": 0, "Devices": [1, 2]},
    {"ID": 6, "Name": "Back", "Comment": "", "ParentID": 5, "Devices": [3]}
  ],
  "devices": [
    {"ID": 1, "GuId": "g1", "SN": "SN0001", "Name": "Door", "URI": "10.0.0.1:80",
     "EthernetURI": "192.168.1.10:80", "LastUpdate": "2015-08-20T10:10:00", "MediaType": 1,
     "Channel": "1:Door", "Share": 0, "LoginKey": "k1", "PowerValue": "255", "OpenPrivacy": 0,
     "Screenshot": "", "Upgrade": 0, "Software": "1.0", "Description": "front door"},
    {"ID": 2, "GuId": "g2", "SN": "SN0002", "Name": "NVR", "URI": "10.0.0.2:80",
     "EthernetURI": "192.168.1.11:80", "LastUpdate": "2015-08-20T09:00:00", "MediaType": 2,
     "Channel": "1:Front,2:Back", "Share": 0, "LoginKey": "k2", "PowerValue": "255",
     "OpenPrivacy": 0, "Screenshot": "", "Upgrade": 0, "Software": "2.0", "Description": ""},
    {"ID": 3, "GuId": "g3", "SN": "SN0003", "Name": "Yard", "URI": "10.0.0.3:80",
     "EthernetURI": "", "LastUpdate": "2015-08-20T10:11:00", "MediaType": 1, "Channel": "1:Yard",
     "Share": 1, "LoginKey": "k3", "PowerValue": "3", "OpenPrivacy": 1, "Screenshot": "",
     "Upgrade": 0, "Software": "1.0", "Description": ""}
  ],
  "transfer_services": [],
  "transfer_configs": [],
  "captcha": "1234",
  "admins": [{"name": "root", "pass": "toor"}],
  "bindable": [{"SN": "SN0100", "pass": "bindme", "Name": "Spare"}]
})";
}

class state_t {
public:
    // The default fixture is fixed text, so the result of loading it is not checked.
    state_t() { load(default_fixture()); }

    // Parses before locking, so a malformed fixture leaves the tree, sessions and cache untouched
    // and puts the parser's message in why. A successful load replaces the tree, ends every user
    // and administrator session and clears kept lists.
    bool load(const std::string& json, std::string* why = nullptr) {
        ptree t;
        try {
            std::istringstream in(json);
            boost::property_tree::read_json(in, t);
        } catch (const std::exception& e) {
            if (why) *why = e.what();
            return false;
        }
        std::lock_guard<std::mutex> g(m_);
        tree_ = std::move(t);
        kept_lists_.clear();
        sessions_.clear();
        admin_sessions_.clear();
        return true;
    }

    // Every session ends and the data stays, as after a restart of the
    // platform.
    void forget_sessions() {
        std::lock_guard<std::mutex> g(m_);
        sessions_.clear();
        admin_sessions_.clear();
    }

    // The name the account's device with that serial number has now, if
    // there is one.
    std::optional<std::string> device_name(const std::string& sn) {
        // A device found by SN but without a Name gives an empty string, not an empty optional.
        std::lock_guard<std::mutex> g(m_);
        const ptree* d = find_item(tree_, "devices", "SN", sn);
        if (!d) return std::nullopt;
        return d->get<std::string>("Name", "");
    }

    // Replaces the device list only; the sessions stay signed in.
    bool set_devices(const std::string& json_array, std::string* why = nullptr) {
        // The argument must be a JSON array: "[{...}]" is wrapped as {"devices": [...]} so
        // read_json accepts it. On a parse error nothing changes, and groups are never touched.
        ptree t;
        try {
            std::istringstream in("{\"devices\": " + json_array + "}");
            boost::property_tree::read_json(in, t);
        } catch (const std::exception& e) {
            if (why) *why = e.what();
            return false;
        }
        std::lock_guard<std::mutex> g(m_);
        tree_.put_child("devices", t.get_child("devices"));
        kept_lists_.clear();
        return true;
    }

    // Takes one group out of the account, as its owner deleting it does:
    // its devices stay in the account, in no group; the sessions stay
    // signed in.
    bool remove_group(const std::string& id) {
        // Kept lists are cleared whether or not a group with that ID exists; erase_item's result
        // becomes the control answer.
        std::lock_guard<std::mutex> g(m_);
        kept_lists_.clear();
        return erase_item(tree_, "groups", "ID", id);
    }

    // The group and device lists answered as first built, until the data
    // changes through load, time, pretty or generate: a benchmark of the
    // client then leaves the building of a large list out of its figure.
    // Nothing else may change the data while lists are kept.
    void keep_lists(bool on) {
        // Turning keeping on or off always starts from an empty cache.
        std::lock_guard<std::mutex> g(m_);
        keep_lists_ = on;
        kept_lists_.clear();
    }

    // Stored as given, unchecked; GetTime answers it and generate copies it into each device's
    // LastUpdate.
    void set_time(const std::string& text) {
        std::lock_guard<std::mutex> g(m_);
        kept_lists_.clear();
        tree_.put("time", text);
    }

    // Stored in the tree, so the next call picks it up, and a later load resets it unless the
    // fixture sets it.
    void set_pretty(bool on) {
        std::lock_guard<std::mutex> g(m_);
        kept_lists_.clear();
        tree_.put("pretty", on ? "true" : "false");
    }

    // groups groups of devices/groups devices each, every device with
    // channels channels; numbered from 1, all under the root.
    void generate(int groups, int devices, int channels) {
        // Replaces groups and devices only; users, sessions and other keys stay.
        std::lock_guard<std::mutex> g(m_);
        kept_lists_.clear();
        ptree gl, dl;
        for (int i = 1; i <= groups; ++i) {
            ptree grp;
            grp.put("ID", 100000 + i);
            grp.put("Name", "Group " + std::to_string(i));
            grp.put("Comment", "");
            grp.put("ParentID", 0);
            ptree ids;
            // Devices are dealt round-robin: with 3 groups and 7 devices, group 1 holds 1, 4 and
            // 7, group 2 holds 2 and 5, and group 3 holds 3 and 6.
            for (int d = i; d <= devices; d += groups) {
                ptree v;
                v.put_value(d);
                ids.push_back({"", v});
            }
            grp.add_child("Devices", ids);
            gl.push_back({"", grp});
        }
        for (int d = 1; d <= devices; ++d) {
            ptree dev;
            const std::string n = std::to_string(d);
            dev.put("ID", d);
            dev.put("GuId", "guid-" + n);
            dev.put("SN", "SN" + n);
            dev.put("Name", "Camera " + n);
            dev.put("URI",
                    "10.1." + std::to_string(d / 250) + "." + std::to_string(d % 250) + ":80");
            dev.put("EthernetURI", "192.168.0.1:80");
            dev.put("LastUpdate", tree_.get<std::string>("time", ""));
            dev.put("MediaType", 1);
            std::string ch;
            for (int c = 1; c <= channels; ++c)
                ch += (c > 1 ? "," : "") + std::to_string(c) + ":Channel " + std::to_string(c);
            dev.put("Channel", ch);
            dev.put("Share", 0);
            dev.put("LoginKey", "key" + n);
            dev.put("PowerValue", "255");
            dev.put("OpenPrivacy", 0);
            dev.put("Screenshot", "");
            dev.put("Upgrade", 0);
            dev.put("Software", "1.0");
            dev.put("Description", "generated");
            dl.push_back({"", dev});
        }
        tree_.put_child("groups", gl);
        tree_.put_child("devices", dl);
    }

    // Answers one call. session is the auth cookie's value, or empty.
    // host: "address:port" where the client reached us (picture addresses
    // point there).
    answer_t call(const soap_call_t& c, const std::string& session, endpoint_t at,
                  const std::string& host = "") {
        // pretty is re-read on every call, so set_pretty takes effect with the next reply. Token
        // replies use the provider namespace, all others the service namespace.
        std::lock_guard<std::mutex> g(m_);
        pretty_ = tree_.get<bool>("pretty", false);
        const reply_writer_t out(pretty_, at == endpoint_t::token ? provider_ns() : service_ns());
        op_context_t context{tree_, out, c, "", host};
        // The token endpoint answers only SaveDeviceToken; anything else is a fault.
        if (at == endpoint_t::token) {
            if (c.op == "SaveDeviceToken") return token_op(context);
            return fault("Unknown operation " + c.op);
        }
        if (at == endpoint_t::manage) return manage(context, session);
        // Sign-in, time and address need no session.
        if (c.op == "AuthenticateV2") return authenticate_v2(c, out);
        if (c.op == "Authenticate") return authenticate_v1(c, out);
        if (c.op == "GetTime") return out.text_result(c.op, tree_.get<std::string>("time", ""));
        if (c.op == "GetMyIP") return out.result(c.op, "127.0.0.1");
        // Public account operations are tried before the session check; if neither handler
        // answers, the call goes on like any other.
        if (account_op_is_public(c.op)) {
            if (auto a = account_op(context)) return *a;
            if (auto a = service_op(context)) return *a;
        }
        const ptree* user = session_user(session);
        // With require_session false, a call without a valid cookie goes on with no user, and the
        // handlers see an empty user name.
        if (!user && tree_.get<bool>("require_session", true)) return fault("Not signed in");
        context.user = user ? user->get<std::string>("name", "") : "";
        if (c.op == "Logout") {
            // Ends the cookie's session. The code and description come from the user's fixture
            // entry, and get and flag accept a null user.
            sessions_.erase(session);
            std::string r = "<Code>" + get(user, "logout_code", "1") + "</Code>";
            if (!flag(user, "logout_no_description"))
                r += "<Description>" + xml_escape(get(user, "logout_description", "OK")) +
                     "</Description>";
            return out.result(c.op, r);
        }
        if (c.op == "GetUserInfo") {
            const ptree* info = user ? opt_child(*user, "info") : nullptr;
            return out.result(c.op, info ? out.elements(*info, 4) : "");
        }
        // Group and device lists go through the cache when keeping is on; transfer lists are
        // always rebuilt.
        if (c.op == "GetGroupList") return kept_list(out, c.op, "groups", "GroupInfo");
        if (c.op == "GetDeviceList") return kept_list(out, c.op, "devices", "DeviceInfo");
        if (c.op == "GetDeviceInfoByIDNew") {
            // IDs are compared as text; an unknown or missing did gets an empty result, not a
            // fault.
            const std::string did = arg(c.inner, "did").value_or("");
            if (const ptree* devices = opt_child(tree_, "devices"))
                for (const auto& d : *devices)
                    if (d.second.get<std::string>("ID", "") == did)
                        return out.result(c.op, out.elements(d.second, 4));
            return out.result(c.op, "");
        }
        if (c.op == "GetTransferServiceInfoEx")
            return list(out, c.op, "transfer_services", "TransferServiceInfoEx");
        if (c.op == "GetDeviceTransferConfig")
            return list(out, c.op, "transfer_configs", "DeviceTransferConfig");
        // The handlers are offered the call in this order, and the first that returns an answer
        // wins.
        for (auto* domain :
             {&account_op, &service_op, &group_op, &alarm_op, &sharing_op, &patrol_op, &records_op})
            if (auto a = domain(context)) return *a;
        return fault("Unknown operation " + c.op);
    }

    // The bytes of a picture name: a patrol picture uploaded for its record,
    // else one drawn from the name.
    std::string picture(const std::string& name) {
        // "patrol-42" looks up patrol_pictures/42 with '/' as the path separator, so dots in the
        // name stay inside one key. A missing, undecodable or empty upload falls back to
        // picture_png(name).
        std::lock_guard<std::mutex> g(m_);
        if (name.rfind("patrol-", 0) == 0)
            if (auto upload = tree_.get_optional<std::string>(
                    ptree::path_type("patrol_pictures/" + name.substr(7), '/')))
                if (auto bytes = base64_decode(*upload); bytes && !bytes->empty()) return *bytes;
        return picture_png(name);
    }

    // fault turns a plain message into a fault through exception_text; fault_text takes reason
    // text already formed, as the faulttext script action passes it.
    answer_t fault(const std::string& message) { return fault_text(exception_text(message)); }
    static answer_t fault_text(const std::string& reason) { return fault_answer(reason); }

private:
    // These readers accept absence: a missing child gives nullptr, and get and flag treat a null
    // tree as having no keys, so callers can pass session_user's result unchecked.
    static const ptree* opt_child(const ptree& t, const std::string& key) {
        const auto c = t.get_child_optional(key);
        return c ? &*c : nullptr;
    }
    static std::string get(const ptree* t, const std::string& key, const std::string& def) {
        return t ? t->get<std::string>(key, def) : def;
    }
    static bool flag(const ptree* t, const std::string& key) {
        return t && t->get<bool>(key, false);
    }

    // If names repeat, the first user with that name wins.
    const ptree* find_user(const std::string& name) const {
        if (const ptree* users = opt_child(tree_, "users"))
            for (const auto& u : *users)
                if (u.second.get<std::string>("name", "") == name) return &u.second;
        return nullptr;
    }
    const ptree* session_user(const std::string& session) const {
        const auto s = sessions_.find(session);
        // Token to user name to entry; an unknown token, or a name no longer among the users,
        // gives nullptr.
        return s == sessions_.end() ? nullptr : find_user(s->second);
    }

    // Starts a session: the platform's own session cookie first, the
    // sign-in cookie on the last Set-Cookie line.
    std::string open_session(const std::string& user, bool admin = false) {
        // One counter serves both kinds: the third session for demo gets token "T3-demo" and
        // session id "s3". Administrator tokens live only in admin_sessions_, so call's user
        // lookup rejects them, and manage rejects user tokens.
        const std::string token = "T" + std::to_string(++session_counter_) + "-" + user;
        if (admin)
            admin_sessions_.insert(token);
        else
            sessions_[token] = user;
        return "Set-Cookie: ASP.NET_SessionId=s" + std::to_string(session_counter_) +
               "; path=/; HttpOnly\r\nSet-Cookie: .QVAUTH=" + token + "; path=/\r\n";
    }

    // The management endpoint: the administrator's sign-in opens a session
    // of its own; the other operations need one.
    answer_t manage(op_context_t& c, const std::string& session) {
        // A refused administrator gets a normal result whose text is admin_refusal, "false" unless
        // the fixture sets it, rather than a fault.
        if (c.call.op == "Authenticate") {
            const std::string name = arg_text(c, "adminUserName");
            if (!admin_credentials_ok(tree_, name, arg_text(c, "password")))
                return c.out.text_result(c.call.op,
                                         tree_.get<std::string>("admin_refusal", "false"));
            answer_t a = c.out.text_result(c.call.op, "true");
            a.headers = open_session(name, true);
            return a;
        }
        // Every other management operation needs an administrator token unless require_session is
        // false.
        if (admin_sessions_.count(session) == 0 && tree_.get<bool>("require_session", true))
            return fault("Not signed in");
        if (auto a = admin_op(c)) return *a;
        return fault("Unknown operation " + c.call.op);
    }

    answer_t authenticate_v2(const soap_call_t& c, const reply_writer_t& out) {
        const std::string name = arg(c.inner, "name").value_or("");
        const std::string pass = arg(c.inner, "pass").value_or("");
        const ptree* user = find_user(name);
        std::string code, description;
        bool describe = true;
        // An unknown user answers code 2 and a wrong password code 3; a matched user answers the
        // fixture's v2_code and v2_description, 1 and OK by default.
        if (!user) {
            code = "2";
            description = "User does not exist";
        } else if (user->get<std::string>("pass", "") != pass) {
            code = "3";
            description = "Wrong user name or password";
        } else {
            code = user->get<std::string>("v2_code", "1");
            description = user->get<std::string>("v2_description", "OK");
            describe = !flag(user, "v2_no_description");
        }
        std::string r = "<Code>" + code + "</Code>";
        if (describe) r += "<Description>" + xml_escape(description) + "</Description>";
        answer_t a = out.result(c.op, r);
        // Only codes 1 and 14 open a session, so a fixture code other than those answers the
        // sign-in without setting a cookie.
        if (code == "1" || code == "14") a.headers = open_session(name);
        return a;
    }

    answer_t authenticate_v1(const soap_call_t& c, const reply_writer_t& out) {
        const std::string name = arg(c.inner, "name").value_or("");
        const std::string pass = arg(c.inner, "pass").value_or("");
        const ptree* user = find_user(name);
        // An unknown user gives 2 and a wrong password gives 1; otherwise the user's v1_result, 0
        // by default.
        std::string value = !user ? "2"
                            : user->get<std::string>("pass", "") != pass
                                ? "1"
                                : user->get<std::string>("v1_result", "0");
        answer_t a = out.result(c.op, value);
        // Only a matched user whose result is 0 or empty gets a session.
        if (user && (value == "0" || value.empty())) a.headers = open_session(name);
        return a;
    }

    // Each child of key is wrapped in an entry element at depth 4 with its fields at depth 5; an
    // absent key gives an empty result.
    answer_t list(const reply_writer_t& out, const std::string& op, const std::string& key,
                  const std::string& entry) const {
        std::string r;
        if (const ptree* items = opt_child(tree_, key))
            for (const auto& i : *items)
                r += out.open(entry, 4) + out.elements(i.second, 5) + out.close(entry, 4);
        return out.result(op, r);
    }

    answer_t kept_list(const reply_writer_t& out, const std::string& op, const std::string& key,
                       const std::string& entry) {
        // With keeping on, the first answer for op is stored and returned unchanged afterwards,
        // headers included; the cache is keyed by operation only.
        if (!keep_lists_) return list(out, op, key, entry);
        const auto kept = kept_lists_.find(op);
        if (kept != kept_lists_.end()) return kept->second;
        return kept_lists_.emplace(op, list(out, op, key, entry)).first->second;
    }

    std::mutex m_;
    ptree tree_;
    // Changed only by keep_lists; load clears the cache but leaves this setting.
    bool keep_lists_ = false;
    std::map<std::string, answer_t> kept_lists_;   // by operation
    std::map<std::string, std::string> sessions_;  // sign-in token to user
    std::set<std::string> admin_sessions_;         // tokens of administrators
    // Never reset, not even by load, so tokens stay unique across fixtures.
    int session_counter_ = 0;
    // Refreshed from the tree at the start of each call.
    bool pretty_ = false;
};

}  // namespace platform
