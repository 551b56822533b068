#pragma once
// Endpoint of one web-service request.

#include <cstdint>

enum MSG_TYPE_ : int32_t {
    MSG_TYPE_CLIENT = 0,  // "/Service/Clientex.asmx" on server 1
    MSG_TYPE_TOKEN = 1,   // "/TokenService.asmx" on server 2, never reused
    MSG_TYPE_MANAGE = 2,  // "/Service/Manage.asmx" on server 1
};
