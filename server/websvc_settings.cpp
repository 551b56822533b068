#include "server/websvc_settings.h"

#include <cstdlib>

std::string websvc_namespace_setting(const char* value, const char* fallback, bool trailing_slash) {
    std::string text = value && *value ? value : fallback;
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '"') {
            text = fallback;
            break;
        }
    }
    // The transport joins the namespace and the operation name itself, so
    // the form of the end is fixed whatever the setting says.
    while (!text.empty() && text.back() == '/') text.pop_back();
    if (trailing_slash) text += '/';
    return text;
}

const std::string& websvc_service_namespace() {
    static const std::string value = websvc_namespace_setting(std::getenv(k_service_namespace_env),
                                                              k_default_service_namespace, false);
    return value;
}

const std::string& websvc_provider_namespace() {
    static const std::string value = websvc_namespace_setting(std::getenv(k_provider_namespace_env),
                                                              k_default_provider_namespace, true);
    return value;
}

namespace {
// Read at start-up, before any thread could race the first use.
const bool g_namespaces_read =
    !websvc_service_namespace().empty() && !websvc_provider_namespace().empty();
}  // namespace
