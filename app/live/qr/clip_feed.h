#pragma once
// A video file looped in place of the camera, played by Qt Multimedia into
// the capture's own video sink: the demo walk scans a printed code through
// the same frames, preview and reader as the camera's.

#include <QString>
#include <memory>

#include "video_capture.h"

namespace qv::qr {

// The feed of the clip at path; it fails (the screen says the camera is
// gone) when the player cannot play it.
std::unique_ptr<VideoFeed> clip_feed(const QString& path);

}  // namespace qv::qr
