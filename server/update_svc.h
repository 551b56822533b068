#pragma once
// The update check ("uid.impl.server.updatesvc"): asks an update server
// whether a newer release of a product exists and answers with one record.

#include <cstdint>
#include <memory>

#include "bas/bio_base.h"
#include "bas/callback_m.h"
#include "bas/registry.h"
#include "server/update_svc_impl.h"

class UpdateSvc_t : public bio_base_t<UpdateSvc_t> {
public:
    UpdateSvc_t();
    virtual ~UpdateSvc_t();

    void get_update_info(const char* host, uint16_t port, int ctype, const char* version,
                         const char* os, callback_m* done);
    // Not in the interface table: the product keeps the default guards.
    void set_timing(const update_timing_t& timing);

private:
    std::unique_ptr<UpdateSvcImpl> impl_;
};

// Fills the update check's class record and returns its first table.
vtbl_m* fill_updatesvc_tables();
