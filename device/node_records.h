#pragma once
// Packed records of the device tree, shared field by field with the SDK call
// interface: little-endian, 8-byte pointers, texts NUL-terminated or null.
// Inside a node every text is the node's own copy.

#include <cstddef>
#include <cstdint>

enum _NODE_TYPE : int32_t {
    NODE_PLACEHOLDER = 0,   // records never set (channel positions nobody named)
    NODE_DEVICE = 1,        // device with one channel
    NODE_MULTI_DEVICE = 2,  // device whose children are its channels
    NODE_GROUP = 3,         // group; the root is group 0
    NODE_CHANNEL = 4,       // channel of a multi-channel device
};

enum _DEVICE_COMMAND : int32_t {
    DEVICE_COMMAND_INFO = 1,      // node info with its type record
    DEVICE_COMMAND_TRANSFER = 2,  // node info with the relay record attached
};

struct _NODE_TRANSFER_INFO;

struct _NODE_INFO {
    int32_t ID;
    _NODE_TYPE NodeType;
    void* Info;  // _NODE_DEVICE_INFO, _NODE_GROUP_INFO or _NODE_CHANNEL_INFO by type
    _NODE_TRANSFER_INFO* TransferInfo;
};

#pragma pack(push, 1)

struct _NODE_DEVICE_INFO {
    char* GuId;
    char* URI;
    char* SN;
    char* LoginKey;
    int32_t UseTransferService;
    char* Name;
    char* Reserved1;
    char* LastUpdate;
    int32_t MediaType;
    char* Channel;
    char* EthernetURI;
    char* Reserved2;
    char* Reserved3;
    char* Reserved4;
    char* Reserved5;
    char* PowerValue;
    int32_t OpenPrivacy;
    int32_t Share;
    char* Screenshot;
    char* Software;
    int32_t Upgrade;
    char* Description;
};

struct _NODE_CHANNEL_INFO {
    int32_t ChannelNo;
    char* ChannelName;
};

struct _NODE_TRANSFER_INFO {
    char* NATServerIP1;
    int32_t NATServerPort1;
    char* NATServerIP2;
    int32_t NATServerPort2;
    char* RelayServerIP;
    int32_t RelayServerPort;
};

#pragma pack(pop)

struct _NODE_GROUP_INFO {
    char* Name;
    char* Comment;
};

static_assert(sizeof(void*) == 8, "the records are laid out for 8-byte pointers");
static_assert(sizeof(_NODE_INFO) == 24 && offsetof(_NODE_INFO, Info) == 8 &&
              offsetof(_NODE_INFO, TransferInfo) == 16);
static_assert(sizeof(_NODE_DEVICE_INFO) == 156);
static_assert(offsetof(_NODE_DEVICE_INFO, UseTransferService) == 32 &&
              offsetof(_NODE_DEVICE_INFO, Name) == 36 &&
              offsetof(_NODE_DEVICE_INFO, MediaType) == 60 &&
              offsetof(_NODE_DEVICE_INFO, Channel) == 64 &&
              offsetof(_NODE_DEVICE_INFO, PowerValue) == 112 &&
              offsetof(_NODE_DEVICE_INFO, OpenPrivacy) == 120 &&
              offsetof(_NODE_DEVICE_INFO, Screenshot) == 128 &&
              offsetof(_NODE_DEVICE_INFO, Upgrade) == 144 &&
              offsetof(_NODE_DEVICE_INFO, Description) == 148);
static_assert(sizeof(_NODE_GROUP_INFO) == 16);
static_assert(sizeof(_NODE_CHANNEL_INFO) == 12 && offsetof(_NODE_CHANNEL_INFO, ChannelName) == 4);
static_assert(sizeof(_NODE_TRANSFER_INFO) == 36 &&
              offsetof(_NODE_TRANSFER_INFO, NATServerPort2) == 20 &&
              offsetof(_NODE_TRANSFER_INFO, RelayServerPort) == 32);

inline bool node_type_is_device(int32_t type) {
    return type == NODE_DEVICE || type == NODE_MULTI_DEVICE;
}
