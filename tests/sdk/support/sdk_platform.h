#pragma once
// The simulated platform for the interface's tests, with accounts and a tree
// of its own, and the sign-in record the application fills.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "sdk/sdk.h"
#include "sdk/support/server_login.h"
#include "server/websvc_support/platform.h"

namespace sdk_test {

// Users: "demo" signs in; "notice" signs in with Code 14 and a long text;
// "v1only" is accepted by the older authentication only through its result.
inline std::string account_json(const std::string& groups, const std::string& devices,
                                const std::string& extra_users = "") {
    return R"({"time": "2015-08-20T10:11:12.345", "require_session": true, "users": [)"
           R"({"name": "demo", "pass": "secret", "info": {"ID": 7, "Name": "demo", "Actor": 2,)"
           R"( "UseTransferService": 1}},)"
           R"({"name": "notice", "pass": "secret", "v2_code": "14", "v2_description":)"
           R"( "Your service ends in three days, please renew it soon", "info": {"ID": 8}})" +
           extra_users + R"(], "groups": [)" + groups + R"(], "devices": [)" + devices +
           R"(], "transfer_services": [], "transfer_configs": []})";
}

// A device entry; channels like "1:Front,2:Back" make a multi-channel device.
inline std::string device_json(int id, const std::string& sn, const std::string& last_update,
                               const std::string& channels, const std::string& fields = "") {
    const std::string n = std::to_string(id);
    return R"({"ID": )" + n + R"(, "GuId": "guid-)" + n + R"(", "SN": ")" + sn +
           R"(", "Name": "Cam )" + n + R"(", "URI": "10.0.0.)" + n +
           R"(:80", "EthernetURI": "", "LastUpdate": ")" + last_update +
           R"(", "MediaType": 1, "Channel": ")" + channels + R"(", "LoginKey": "key)" + n +
           R"(", "PowerValue": "1023")" + (fields.empty() ? "" : ", " + fields) + "}";
}

inline std::string group_json(int id, int parent, const std::string& name,
                              const std::string& devices) {
    return R"({"ID": )" + std::to_string(id) + R"(, "Name": ")" + name +
           R"(", "Comment": "", "ParentID": )" + std::to_string(parent) + R"(, "Devices": [)" +
           devices + "]}";
}

// Local time of the process fixed for the test's length.
class zone_scope {
public:
    explicit zone_scope(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = std::make_unique<std::string>(old);
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~zone_scope() {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::unique_ptr<std::string> old_;
};

}  // namespace sdk_test
