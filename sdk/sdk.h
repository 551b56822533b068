#pragma once
// The one header of the application: every call of the SDK, by area.

#include "sdk/sdk_account.h"
#include "sdk/sdk_device.h"
#include "sdk/sdk_local.h"
#include "sdk/sdk_media.h"
#include "sdk/sdk_platform.h"
#include "sdk/sdk_playback.h"
#include "sdk/sdk_server.h"
#include "sdk/sdk_stream.h"
#include "sdk/sdk_tree.h"
#include "sdk/sdk_types.h"
