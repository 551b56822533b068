// The group and device lists build the device tree from whatever the
// platform sends. The input is a group list and a device list separated by
// a NUL byte. Each input gets a fresh web-service object and loads both
// lists twice, so that the second pass meets the tree the first one built
// (nodes found again, moved, removed). Ids, parents, channel texts and times
// are the interesting parts.
//
// The object is gone before each input ends: node records are packed, so
// some of their text pointers sit at unaligned offsets, where the leak
// checker cannot see them while a tree is alive.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bas/strand.h"
#include "bas/waiter.h"
#include "server/service_impl.h"
#include "websvc_release.h"

namespace {

const char* const k_server_time =
    "\r\n<soap:Envelope><soap:Body><GetTimeResponse><GetTimeResult>2015-08-20T10:11:12"
    "</GetTimeResult></GetTimeResponse></soap:Body></soap:Envelope>";

void load(ServiceImpl* s, const std::string& groups, const std::string& devices) {
    // The group list chains a device-list request; the transport has no
    // server, so that request fails at once, and is awaited so that the
    // handlers never run on two threads.
    bas::TAsynWaiter<void(int, bool)> chained;
    bas::callback<void(int, bool)> done(chained);
    s->OnGetGroupList(0, groups.c_str(), done);
    if (chained.wait(k_chain_limit_ms) != k_event_signalled) std::abort();
    s->OnGetDeviceList(0, devices.c_str(), nullptr);
}

void walk(ServiceImpl* s) {
    device_manager_r tree = s->Tree_();
    const unsigned int count = tree.get_all_device_count();
    for (unsigned int i = 0; i < count; ++i) {
        device_r d(tree.get_all_device_at(i));
        if (!d) break;
        void* record = nullptr;
        int record_size = 0;
        d.get_device_config(DEVICE_COMMAND_INFO, &record, &record_size);
        for (unsigned int c = 0; c < d.get_children_count(); ++c)
            (void)device_r(d.get_child_at(c)).is_online();
    }
    tree.release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string groups = input.substr(0, split);
    const std::string devices = split == std::string::npos ? "" : input.substr(split + 1);
    ServiceImpl* s = mem_create_object<ServiceImpl>();
    // A server time, so that LastUpdate texts are compared.
    s->OnGetTime(0, k_server_time, nullptr);
    load(s, groups, devices);
    walk(s);
    load(s, groups, devices);
    walk(s);
    // The chained request's binding lets go of the object on the transport's
    // strand; the last reference must be this one.
    release_last(s);
    return 0;
}
