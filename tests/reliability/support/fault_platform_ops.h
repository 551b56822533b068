#pragma once
// The platform-side operations of the fault loops: SOAP requests of a
// signed-in platform session through a fault proxy, on a kept connection or
// on a connection of their own.

#include <cstdint>
#include <cstring>
#include <string>

#include "reliability/support/fault_loop.h"
#include "reliability/support/fault_proxy.h"
#include "reliability/support/fault_run_scope.h"
#include "sdk/sdk.h"
#include "sdk/support/sdk_platform.h"
#include "server/websvc_support/platform.h"

namespace fault_test {

// The simulated platform with an alarm history, and the proxy in front of it.
class proxied_platform {
public:
    explicit proxied_platform(std::size_t piece) : proxy(platform.port(), piece) {}
    bool start(std::string* why) {
        if (!platform.started()) return *why = "platform: " + platform.error(), false;
        if (!proxy.started()) return *why = "proxy: " + proxy.error(), false;
        const std::string answer = platform.control("fixture " + fixture());
        if (answer != "ok") return *why = "fixture: " + answer, false;
        return true;
    }

    websvc_test::platform platform;
    fault_proxy proxy;

private:
    static std::string fixture() {
        std::string alarms;
        for (int i = 1; i <= 3; ++i)
            alarms += std::string(i > 1 ? ", " : "") + R"({"ID": "a)" + std::to_string(i) +
                      R"(", "ImageUrl": "http://pics/)" + std::to_string(i) +
                      R"(.jpg", "Content": "Motion", "SN": "SN0001", "DeviceName": "Cam 1",)"
                      R"( "State": 0, "Dtime": "2015-08-20 10:00:00"})";
        std::string json = sdk_test::account_json(
            "", sdk_test::device_json(1, "SN0001", "2015-08-20T10:10:00", "1:Door"));
        json.pop_back();
        return json + R"(, "alarms": [)" + alarms + "]}";
    }
};

// A platform session signed in through the proxy before each run and signed
// out after it. keep_time 0 gives every request a connection of its own;
// with 60 the run's request reuses the sign-in's connection.
class platform_request_op : public fault_operation {
public:
    platform_request_op(proxied_platform& env, int keep_time) : env_(env), keep_(keep_time) {}

    bool prepare() override {
        scope_.begin();
        sdk_test::login_param login(env_.proxy.port());
        login.p.keep_time = keep_;
        return sdk_server_login(&login.p, &server_, nullptr, 0) == SDK_OK;
    }
    bool finish() override {
        if (server_) sdk_server_logout(server_);
        server_ = nullptr;
        return scope_.settled();
    }

protected:
    sdk_server_handle server_ = nullptr;

private:
    proxied_platform& env_;
    int keep_;
    run_scope scope_;
};

// The generic request: an envelope the caller built, whose reply document
// comes back as text.
class generic_request_op : public platform_request_op {
public:
    using platform_request_op::platform_request_op;

    outcome run() override {
        // The platform's test operation sends the request back as its reply.
        const std::string body = "<s:Envelope xmlns:s=\"urn:s\"><s:Body><Echo><p>" +
                                 std::string(600, 'p') + "</p></Echo></s:Body></s:Envelope>";
        char* reply = nullptr;
        int length = 0;
        const int code = sdk_server_common_command(server_, "Echo", body.c_str(), &reply, &length);
        if (code != 0) return {code, ""};
        std::string text(reply, static_cast<std::size_t>(length));
        sdk_free(reply);
        return {0, text};
    }
};

// One page of the alarm history, read back record by record.
class alarm_page_op : public platform_request_op {
public:
    using platform_request_op::platform_request_op;

    outcome run() override {
        const int code = sdk_server_get_alarm_history(server_, "2015-01-01", "2015-12-31", 0);
        if (code != 0) return {code, ""};
        int count = 0;
        sdk_server_get_alarm_count(server_, &count);
        std::string r = std::to_string(count);
        for (int i = 0; i < count; ++i) {
            _AlarmHistoryInfo a;
            std::memset(&a, 0, sizeof a);
            if (sdk_server_get_alarm_at(server_, i, &a) != SDK_OK)
                return {-1, "a record is missing"};
            r += std::string(" ") + a.ID + "|" + a.ImageUrl + "|" + a.Content + "|" + a.DeviceName +
                 "|" + a.Dtime;
        }
        return {0, r};
    }
};

}  // namespace fault_test
