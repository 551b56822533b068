#include "app/platform/bundle.h"

namespace qv::plat {

QString bundle_file(const QString& name) {
    return ":/bundle/" + name;
}

}  // namespace qv::plat
