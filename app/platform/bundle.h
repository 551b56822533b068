#pragma once
// The application's bundled resources (sounds, images), compiled in.

#include <QString>

namespace qv::plat {

// The resource path of a bundled file (":/bundle/<name>").
QString bundle_file(const QString& name);

}  // namespace qv::plat
