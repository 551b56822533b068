#pragma once
// Packed records of the web-service object, shared field by field with the
// SDK call interface: little-endian, 8-byte pointers, no alignment gaps.
// Pointer texts are NUL-terminated and owned by the web-service object;
// fixed text fields are NUL-terminated and cut to their size less one byte.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// The signed-in user.
struct _USER_INFO {
    int32_t ID;
    char* Name;
    char* NickName;
    char* Tel;
    char* Mobile;
    char* Address;
    char* RegDate;
    char* LastLoginDate;
    char* Email;
    bool EmailValid;
    int32_t Actor;
    char* Roles[2];
    bool UseAlarmService;
    int32_t UseTransferService;
};

// One relay and NAT-traversal service of the account.
struct QVTransferServiceInfoEx {
    char* ServiceName;
    char* NATServerIP1;
    int32_t NATServerPort1;
    char* NATServerIP2;
    int32_t NATServerPort2;
    char* RelayServerIP;
    int32_t RelayServerPort;
    char* ServiceTimeStart;
    char* ServiceTimeEnd;
    char* TransferServiceID;
    char* ServerSN;
};

// The relay setting of one camera.
struct _QVDeviceTransferConfig {
    int32_t DeviceID;
    char* ServiceID;
    char* DeviceSN;
    int32_t UseTransferService;
};

// Value-added-service records: nothing fills them.
struct _QVVASInfo {
    char* Texts[9];
};
struct _QVVASUserInfo {
    unsigned char Bytes[16];
};

// One alarm-history entry.
struct _AlarmHistoryInfo {
    char ID[50];
    char ImageUrl[512];
    char Content[1024];
    char SN[14];
    char DeviceName[128];
    int32_t State;
    char Dtime[20];
};

// One system notice.
struct _SysNotiInfo {
    char ID[50];
    char content[1024];
    char title[512];
    char dtime[20];
};

// One alarm fetched by id, passed by value.
struct _AlarmInfo {
    char ID[128];
    char ImageUrl[512];
    char Content[1024];
    char SN[14];
    char DeviceName[128];
    int32_t State;
    char Dtime[64];
};

// One shared device.
struct _DeviceInfoNew {
    char ID[128];
    char SN[14];
    char Name[128];
    char URI[512];
    char EthernetURI[512];
    char LastUpdate[64];
    int32_t MediaType;
    char Channel[1024];
    bool is_Online;
    int32_t Share;
    int32_t Upgrade;
    char Model[64];
    char Hardware[100];
    char Software[100];
    char LoginKey[50];
    char Screenshot[512];
    char Description[512];
    char* Tags;  // owned array of k_device_tag_size-byte tag texts, or null
    int32_t TagCount;
};
inline constexpr int k_device_tag_size = 1024;

// One share order of the caller.
struct _DeviceShareInfo {
    char DeviceID[128];
    char Tags[1024];
    char Description[1024];
};

// The group edit of the caller.
struct _QVGroupInfo {
    int32_t ID;
    char* Name;
    char* Comment;
    int32_t ParentID;
    int32_t* Devices;
    int32_t DeviceCount;
};

// A camera's platform record, passed by value.
struct _QVNetAlarmDeviceInfo {
    int32_t ID;
    char SN[64];
    char Name[256];
    char URI[32];
    char EthernetURI[32];
    char LastUpdate[64];
    int32_t MediaType;
    char Channel[1024];
    char Model[64];
    char Hardware[100];
    char Software[100];
    int32_t UseTransferService;
    int32_t ServerStatus;
    char NATServerIP1[16];
    char NATServerIP2[16];
    int32_t NATServerPort1;
    int32_t NATServerPort2;
    char RelayServerIP[16];
    int32_t RelayServerPort;
    char ServerSN[64];
    char ServerPWD[64];
};

#pragma pack(pop)

static_assert(sizeof(void*) == 8, "the records are laid out for 8-byte pointers");
static_assert(sizeof(_USER_INFO) == 94);
static_assert(offsetof(_USER_INFO, Name) == 4 && offsetof(_USER_INFO, Email) == 60 &&
              offsetof(_USER_INFO, EmailValid) == 68 && offsetof(_USER_INFO, Actor) == 69 &&
              offsetof(_USER_INFO, Roles) == 73 && offsetof(_USER_INFO, UseAlarmService) == 89 &&
              offsetof(_USER_INFO, UseTransferService) == 90);
static_assert(sizeof(QVTransferServiceInfoEx) == 76);
static_assert(offsetof(QVTransferServiceInfoEx, NATServerPort1) == 16 &&
              offsetof(QVTransferServiceInfoEx, NATServerPort2) == 28 &&
              offsetof(QVTransferServiceInfoEx, RelayServerPort) == 40 &&
              offsetof(QVTransferServiceInfoEx, TransferServiceID) == 60 &&
              offsetof(QVTransferServiceInfoEx, ServerSN) == 68);
static_assert(sizeof(_QVDeviceTransferConfig) == 24);
static_assert(offsetof(_QVDeviceTransferConfig, ServiceID) == 4 &&
              offsetof(_QVDeviceTransferConfig, DeviceSN) == 12 &&
              offsetof(_QVDeviceTransferConfig, UseTransferService) == 20);
static_assert(sizeof(_QVVASUserInfo) == 16);
static_assert(sizeof(_AlarmHistoryInfo) == 1752 && offsetof(_AlarmHistoryInfo, State) == 1728 &&
              offsetof(_AlarmHistoryInfo, Dtime) == 1732);
static_assert(sizeof(_SysNotiInfo) == 1606 && offsetof(_SysNotiInfo, dtime) == 1586);
static_assert(sizeof(_AlarmInfo) == 1874 && offsetof(_AlarmInfo, State) == 1806 &&
              offsetof(_AlarmInfo, Dtime) == 1810);
static_assert(sizeof(_DeviceInfoNew) == 3745 && offsetof(_DeviceInfoNew, is_Online) == 2386 &&
              offsetof(_DeviceInfoNew, Model) == 2395 && offsetof(_DeviceInfoNew, Tags) == 3733 &&
              offsetof(_DeviceInfoNew, TagCount) == 3741);
static_assert(sizeof(_DeviceShareInfo) == 2176 && offsetof(_DeviceShareInfo, Description) == 1152);
static_assert(sizeof(_QVGroupInfo) == 36 && offsetof(_QVGroupInfo, ParentID) == 20 &&
              offsetof(_QVGroupInfo, Devices) == 24 && offsetof(_QVGroupInfo, DeviceCount) == 32);
static_assert(sizeof(_QVNetAlarmDeviceInfo) == 1940);
static_assert(offsetof(_QVNetAlarmDeviceInfo, MediaType) == 452 &&
              offsetof(_QVNetAlarmDeviceInfo, Channel) == 456 &&
              offsetof(_QVNetAlarmDeviceInfo, UseTransferService) == 1744 &&
              offsetof(_QVNetAlarmDeviceInfo, NATServerIP1) == 1752 &&
              offsetof(_QVNetAlarmDeviceInfo, NATServerPort1) == 1784 &&
              offsetof(_QVNetAlarmDeviceInfo, RelayServerIP) == 1792 &&
              offsetof(_QVNetAlarmDeviceInfo, ServerSN) == 1812 &&
              offsetof(_QVNetAlarmDeviceInfo, ServerPWD) == 1876);
