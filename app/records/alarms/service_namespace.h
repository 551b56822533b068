#pragma once
// The platform's service namespace that the envelopes this application builds
// itself carry. It is the one the SDK's own requests use: the same setting
// (environment variable, then the built-in default), read the same way.

#include <QString>

namespace qv::app {

const QString& platform_service_namespace();

}  // namespace qv::app
