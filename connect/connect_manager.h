#pragma once
// Connection objects: take a camera's connection record, start the paths it
// allows and turn each path's single report into a path result for the login
// arbiter. One object serves one login.

#include <cstdint>

#include "bas/callback_m.h"
#include "connect/auth_info.h"
#include "connect/connect_info.h"

class connect_manager_t {
public:
    connect_manager_t() = default;
    virtual ~connect_manager_t() = default;
    connect_manager_t(const connect_manager_t&) = delete;
    connect_manager_t& operator=(const connect_manager_t&) = delete;

    // Starts the allowed paths among those requested; result is a
    // path_result_callback_t block that receives one record per started path.
    virtual void connect(callback_m* /*result*/, auth_info_t* /*login*/, bool /*relay*/,
                         bool /*direct*/, bool /*nat*/) {}
    // One relay-path login to host:port; reports as
    // bas::callback<void(int, socket_r, int, int)>.
    virtual void connect_relay(const char* /*host*/, uint16_t /*port*/, callback_m* /*result*/) {}
    // The number of path results connect will deliver.
    virtual int should_ret_count() { return 0; }

    // Copies the record (texts sealed inside their arrays) and clears the
    // flag of every path its mask leaves out. Flags are never set again.
    void set_connect_info(const connect_info_t& record);

protected:
    connect_info_t info_;
    bool direct_ = true;
    bool nat_ = true;
    bool relay_ = true;
};

// Kind 0: connect_device_t (connect/connect_device.h), which counts no path
// for the arbiter; kind 1: connect2_device_t; any other kind: null.
connect_manager_t* new_connect_device(int kind);
// Destroys what new_connect_device made for kind; null is ignored.
void delete_connect_device(connect_manager_t* device, int kind);
