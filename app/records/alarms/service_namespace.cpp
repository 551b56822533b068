#include "app/records/alarms/service_namespace.h"

#include <cstdlib>

#include "server/websvc_settings.h"

namespace qv::app {

namespace {

// A value that could break out of the attribute it is written into is not
// taken, as the SDK does for its own requests.
bool usable(const char* value) {
    if (!value || !*value) return false;
    for (const char* p = value; *p; ++p)
        if (static_cast<unsigned char>(*p) < 0x20 || *p == '"' || *p == 0x7f) return false;
    return true;
}

}  // namespace

const QString& platform_service_namespace() {
    static const QString value = [] {
        const char* set = std::getenv(k_service_namespace_env);
        QString ns = QString::fromUtf8(usable(set) ? set : k_default_service_namespace);
        while (ns.endsWith(QLatin1Char('/'))) ns.chop(1);
        return ns;
    }();
    return value;
}

}  // namespace qv::app
