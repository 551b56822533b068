/*
 * Describes, per endpoint, which child elements each platform operation must carry, and checks a
 * received operation's inner XML against that description. The three schema functions build, on
 * their first call, maps from an operation name to its expected elements in order, each with a
 * value kind. check_elements picks the map from the endpoint, splits the request with
 * child_elements, and compares the count, the names in order and the values. Nested values go
 * through check_nested and check_list, which call child_elements again on the inner content. Every
 * check returns "ok" or a short reason: "elements", or "element:", "value:" or "nested:" followed
 * by an element name.
 */
#pragma once
// The request elements of every platform operation, as the platform expects
// them under the operation element (names, order and value forms), and the
// check of a received request against them. Written from the wire format
// alone.

#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform_http.h"

namespace platform {

// One child element: its name and its raw content (empty for "<x />").
struct element_t {
    // The text between '<' and the first whitespace, '/' or '>' of the start tag, so attributes
    // are never part of it.
    std::string name;
    // Everything between the start tag and its matching end tag, with markup and entities left as
    // received.
    std::string content;
};

// The child elements of a piece of XML, in order; nullopt when it is not a
// plain sequence of elements.
inline std::optional<std::vector<element_t>> child_elements(std::string_view xml) {
    std::vector<element_t> out;
    std::size_t at = 0;
    const auto skip_space = [&] {
        while (at < xml.size() && std::isspace(static_cast<unsigned char>(xml[at]))) ++at;
    };
    for (;;) {
        skip_space();
        // Only whitespace left ends the scan, so empty or blank input gives an empty list rather
        // than nullopt.
        if (at == xml.size()) return out;
        // Text outside an element, or an end tag with no open element, means the input is not a
        // plain sequence of elements.
        if (xml[at] != '<' || xml.substr(at, 2) == "</") return std::nullopt;
        const std::size_t name_end = xml.find_first_of(" \t\r\n/>", at + 1);
        const std::size_t tag_end = xml.find('>', at);
        if (name_end == std::string_view::npos || tag_end == std::string_view::npos)
            return std::nullopt;
        element_t e;
        e.name = std::string(xml.substr(at + 1, name_end - at - 1));
        // A start tag ending in "/>" (as in "<x/>" or "<x />") is a whole element with empty
        // content.
        if (xml[tag_end - 1] == '/') {
            at = tag_end + 1;
            out.push_back(e);
            continue;
        }
        // The matching end tag: nested elements of the same name count.
        int depth = 1;
        std::size_t scan = tag_end + 1;
        std::size_t close = std::string_view::npos;
        // Each tag from here on moves depth: an end tag lowers it, and a start tag raises it
        // unless it closes itself or begins with "<?" or "<!". The tag that brings depth to zero
        // is the element's end.
        while (depth > 0) {
            const std::size_t lt = xml.find('<', scan);
            if (lt == std::string_view::npos) return std::nullopt;
            const std::size_t gt = xml.find('>', lt);
            if (gt == std::string_view::npos) return std::nullopt;
            if (xml[lt + 1] == '/') {
                if (--depth == 0) {
                    // Only that end tag is compared with the name, and the match must be exact, so
                    // "</a >" does not close "<a>".
                    if (xml.substr(lt + 2, gt - lt - 2) != e.name) return std::nullopt;
                    close = lt;
                }
            } else if (xml[gt - 1] != '/' && xml[lt + 1] != '?' && xml[lt + 1] != '!') {
                ++depth;
            }
            scan = gt + 1;
        }
        // Example: "<a>1</a><b/>" gives {a, "1"} and then {b, ""}; for the first element, close is
        // the '<' of "</a>".
        e.content = std::string(xml.substr(tag_end + 1, close - tag_end - 1));
        out.push_back(e);
        // The next element is looked for right after the end tag's '>'.
        at = scan;
    }
}

// Value forms: text, a decimal integer, or the digit 1 or 0.
enum class value_kind { text, integer, bit, nested };

// An element the operation needs: its name must match exactly and in its place. The default text
// kind checks only that the raw content holds no markup.
struct expected_element {
    std::string name;
    value_kind kind = value_kind::text;
};

// Chooses which of the three schemas check_elements applies.
enum class endpoint_t { client, token, manage };

using schema_t = std::map<std::string, std::vector<expected_element>>;

// Built once, on the first call, and shared by every later call. The order of each vector is the
// order a request must use.
inline const schema_t& client_schema() {
    using k = value_kind;
    static const schema_t s = {
        {"Authenticate", {{"name"}, {"pass"}}},
        {"AuthenticateV2", {{"name"}, {"pass"}}},
        {"Logout", {}},
        {"GetUserInfo", {}},
        {"GetTime", {}},
        {"GetMyIP", {}},
        {"GetGroupList", {}},
        {"GetDeviceList", {}},
        {"GetDeviceInfoByIDNew", {{"did"}}},
        // Account and registration.
        {"RegisterUser", {{"name"}, {"pass"}}},
        {"RegisterAndBindUser", {{"name"}, {"pass"}, {"sn"}, {"bindpass"}}},
        {"ModifyPassword", {{"oldPass"}, {"newPass"}}},
        {"UserExists", {{"userName"}}},
        {"RegisterUserWithMobile", {{"name"}, {"pass"}, {"mobile"}, {"captcha"}}},
        {"RegisterUserWithEmail", {{"name"}, {"pass"}, {"email"}}},
        {"RequestMobileCaptcha", {{"name"}, {"mobile"}}},
        {"RequestMobileAuthCode", {{"name"}, {"mobile"}}},
        {"ResetPasswordByEMail", {{"name"}, {"email"}}},
        {"ResetPasswordByMobile", {{"name"}, {"newpass"}, {"mobile"}, {"captcha"}}},
        {"SetPrivacy", {{"sns"}, {"privacyStatus", k::integer}}},
        {"GetPrivacy", {{"sn"}}},
        {"UpdateUserName", {{"userName"}, {"captCha"}}},
        {"RegisterUserByMobile", {{"mobile"}, {"nickname"}, {"pass"}, {"captcha"}}},
        {"NickNameExists", {{"nickName"}}},
        {"Feedback", {{"content"}, {"phone"}, {"qq"}}},
        // Relay, value-added service, captcha and contact details.
        {"SetVASDetailRecord",
         {{"DeviceSN"},
          {"StartTime", k::integer},
          {"EndTime", k::integer},
          {"Flow", k::integer},
          {"TimeLong", k::integer},
          {"Ip"},
          {"LoginWay"},
          {"Destination"}}},
        {"GetVASDetailRecord",
         {{"DeviceSN"},
          {"StartTime", k::integer},
          {"EndTime", k::integer},
          {"Ip"},
          {"LoginWay"},
          {"nextPageNum", k::integer}}},
        {"GetVASUserinfo", {}},
        {"GetTransferServiceInfoEx", {}},
        {"GetDeviceTransferConfig", {{"deviceID", k::integer}}},
        {"AuthenticateWithCaptcha", {{"name"}, {"pass"}, {"captcha"}}},
        {"Request2StepCaptcha", {{"name"}, {"type", k::integer}}},
        {"UpdateDeviceConfigForLinkManInfo",
         {{"deviceID", k::integer}, {"linkmanName"}, {"linkmanMobile"}, {"linkmanAddress"}}},
        {"GetSessionLeftTime", {}},
        {"Version", {}},
        // Groups and devices.
        {"AddGroup", {{"name"}, {"comment"}, {"parentID", k::integer}}},
        {"ModifyGroup", {{"g", k::nested}}},
        {"MoveGroup", {{"groupID", k::integer}, {"parentID", k::integer}}},
        {"DeleteGroup", {{"groupID", k::integer}}},
        {"ChangeDeviceGroup", {{"deviceID", k::integer}, {"groupID", k::integer}}},
        {"RenameDevice", {{"deviceID", k::integer}, {"newName"}}},
        {"BindDevice", {{"sn"}, {"pass"}}},
        {"UnbindDevice", {{"deviceID", k::integer}}},
        // Alarms and notices (the platform's own spellings).
        {"GetAlarmHistory", {{"startTime"}, {"endTime"}, {"pageIndex", k::integer}}},
        {"GetAlarmHistoryUnReadCount", {}},
        {"MarkAlarmHistoryAllRead", {}},
        {"MarkAlarmHistroyRead", {{"id"}}},
        {"GetSystemNoticationInfo", {{"startTime"}, {"endTime"}}},
        {"GetAlarm", {{"aid"}}},
        {"DeleteAlarmHistory", {{"alarmId"}}},
        // Sharing.
        {"GetShareDevice", {{"pageIndex", k::integer}, {"tags"}, {"isOnlie", k::bit}}},
        {"CancelDeviceShare", {{"ids"}}},
        {"SetDeviceShare", {{"ds", k::nested}}},
        {"UpdateDeviceShare", {{"ds", k::nested}}},
        {"GetDeviceShareStateById", {{"deviceid"}}},
    };
    return s;
}

inline const schema_t& token_schema() {
    using k = value_kind;
    static const schema_t s = {
        {"SaveDeviceToken",
         {{"username"},
          {"deviceType", k::integer},
          {"deviceToken"},
          {"forall", k::integer},
          {"status", k::integer},
          {"timestamp"},
          {"starttime"},
          {"endtime"},
          {"sn"},
          {"key"},
          {"sound"}}},
    };
    return s;
}

inline const schema_t& manage_schema() {
    static const schema_t s = {
        {"Authenticate", {{"adminUserName"}, {"password"}}},
        {"RegisterUser", {{"userName"}, {"passWord"}}},
        {"DeleteUser", {{"userName"}}},
        {"ResetUserPassWord", {{"userName"}}},
        {"BindDevice", {{"userName"}, {"sn"}, {"devicePassword"}}},
        {"UnbindDevice", {{"userName"}, {"sn"}}},
        {"GetDeviceInfoBySN", {{"sn"}}},
    };
    return s;
}

// An optional '-' followed by at least one ASCII digit: "-", "" and "+5" fail, while "007" and
// "-12" pass. The length is not limited.
inline bool is_integer(std::string_view v) {
    if (!v.empty() && v.front() == '-') v.remove_prefix(1);
    if (v.empty()) return false;
    for (char c : v)
        if (c < '0' || c > '9') return false;
    return true;
}

// Content of a nested value: every child named item, each holding the
// given elements (none: a plain value of that kind).
inline std::string check_list(std::string_view content, const std::string& item,
                              const std::vector<expected_element>& fields, value_kind kind) {
    // Empty content yields no items, and so returns "ok".
    const auto items = child_elements(content);
    if (!items) return "nested:" + item;
    for (const auto& i : *items) {
        if (i.name != item) return "nested:" + i.name;
        // Items without fields are plain values. Only the integer kind checks them, and it checks
        // the raw content.
        if (fields.empty()) {
            if (kind == value_kind::integer && !is_integer(i.content)) return "value:" + item;
            continue;
        }
        const auto inner = child_elements(i.content);
        // Items with fields need exactly those children in that order; the children's values are
        // not checked.
        if (!inner || inner->size() != fields.size()) return "nested:" + item;
        for (std::size_t f = 0; f < fields.size(); ++f)
            if ((*inner)[f].name != fields[f].name) return "nested:" + (*inner)[f].name;
    }
    return "ok";
}

// The nested values: ModifyGroup's "g" and the share orders' "ds".
inline std::string check_nested(const std::string& op, const element_t& e) {
    // g must hold exactly ID, Name, Comment, ParentID and Devices in that order. ID and ParentID
    // must be integers, and Devices must be a list of int32 integers. For example,
    // "<ID>3</ID><Name>x</Name><Comment/><ParentID>-1</ParentID><Devices><int32>7</int32></Devices>"
    // passes.
    if (op == "ModifyGroup") {
        const auto g = child_elements(e.content);
        static const char* const names[] = {"ID", "Name", "Comment", "ParentID", "Devices"};
        if (!g || g->size() != 5) return "nested:g";
        for (std::size_t i = 0; i < 5; ++i)
            if ((*g)[i].name != names[i]) return "nested:" + (*g)[i].name;
        if (!is_integer((*g)[0].content) || !is_integer((*g)[3].content)) return "value:g";
        return check_list((*g)[4].content, "int32", {}, value_kind::integer);
    }
    return check_list(e.content, "DeviceShare", {{"DeviceID"}, {"Tags"}, {"Description"}},
                      value_kind::text);
}

// "ok", or what is wrong with the operation's elements.
inline std::string check_elements(endpoint_t at, const std::string& op, std::string_view inner) {
    const schema_t& schema = at == endpoint_t::client  ? client_schema()
                             : at == endpoint_t::token ? token_schema()
                                                       : manage_schema();
    const auto it = schema.find(op);
    // Operations the platform does not list (the application's own
    // requests) are not checked here.
    if (it == schema.end()) return "ok";
    // Inner XML that is not a plain element sequence, or that has more or fewer elements than
    // listed, is reported as "elements" without naming any one element.
    const auto got = child_elements(inner);
    if (!got) return "elements";
    const auto& want = it->second;
    if (got->size() != want.size()) return "elements";
    for (std::size_t i = 0; i < want.size(); ++i) {
        const element_t& e = (*got)[i];
        // Names are compared position by position, and the received name is the one reported. For
        // RenameDevice, "<newName>a</newName><deviceID>1</deviceID>" gives "element:newName".
        if (e.name != want[i].name) return "element:" + e.name;
        // The integer and bit checks run on xml_unescape's result, while the markup check below
        // looks at the raw content.
        const std::string value = xml_unescape(e.content);
        if (want[i].kind == value_kind::integer && !is_integer(value)) return "value:" + e.name;
        // A bit must be exactly "1" or "0" after unescaping.
        if (want[i].kind == value_kind::bit && value != "1" && value != "0")
            return "value:" + e.name;
        if (want[i].kind == value_kind::nested) {
            // A nested failure is returned in the words check_nested used.
            const std::string nested = check_nested(op, e);
            if (nested != "ok") return nested;
        }
        // A text, integer or bit element whose raw content holds '<' carries markup, not a value.
        // An escaped "&lt;" contains no '<' and passes.
        if (want[i].kind != value_kind::nested && e.content.find('<') != std::string::npos)
            return "value:" + e.name;
    }
    return "ok";
}

}  // namespace platform
