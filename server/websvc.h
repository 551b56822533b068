#pragma once
// The platform web-service object: the one object through which the system
// signs in to the platform and calls its operations. Every slot forwards to
// the owned ServiceImpl, which outlives this object while replies are
// pending.

#include "bas/bio_base.h"
#include "server/websvc_slots.h"

class ServiceImpl;

class websvc_t : public bio_base_t<websvc_t> {
public:
    websvc_t();
    virtual ~websvc_t();

#define QV_WEBSVC_MEMBER(n, slot, member, ret, params, args) ret slot params;
    QV_WEBSVC_SLOTS(QV_WEBSVC_MEMBER)
#undef QV_WEBSVC_MEMBER

    ServiceImpl* impl() const {
        return impl_;
    }

private:
    ServiceImpl* impl_ = nullptr;  // one reference
};

// Registers "uid.impl.server.server", "uid.impl.server.websvc" and
// "uid.impl.server.updatesvc". Runs at
// static initialisation and again from the SDK initialisation; a repeat
// changes nothing.
void register_server_module();
