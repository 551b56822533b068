#pragma once
// The update check's operation layer: runs each query on its one server
// object and turns the exchange's result into the caller's answer record.

#include <cstdint>
#include <string>

#include "bas/callback_m.h"

struct update_timing_t;

class UpdateSvcImpl {
public:
    class UpdateServer;

    UpdateSvcImpl();
    ~UpdateSvcImpl();
    UpdateSvcImpl(const UpdateSvcImpl&) = delete;
    UpdateSvcImpl& operator=(const UpdateSvcImpl&) = delete;

    void get_update_info(const char* host, uint16_t port, int ctype, const char* version,
                         const char* os, callback_m* done);
    void set_timing(const update_timing_t& timing);

    // Answers done, a bas::callback<void(int, _QVUpdateInfo)>, once.
    static void OnReply(int result, const std::string& body, callback_m* done);

private:
    UpdateServer* server_ = nullptr;  // one reference
};
