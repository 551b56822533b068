#pragma once
// The one header of the application: every call of the SDK, by area.

#include "sdk/sdk_device.h"
#include "sdk/sdk_server.h"
#include "sdk/sdk_tree.h"
#include "sdk/sdk_types.h"
