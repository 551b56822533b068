#pragma once
// The two SOAP namespaces of the platform. Their hosts differ between
// deployments, so each is one setting read once at start-up from the
// environment, with a built-in default:
//   QV_SERVICE_NAMESPACE   service namespace, no trailing slash
//   QV_PROVIDER_NAMESPACE  token provider namespace, ending in "/"
// A value holding a control character or a double quote (it is written into
// a header) is ignored and the default used.

#include <string>

inline constexpr const char* k_service_namespace_env = "QV_SERVICE_NAMESPACE";
inline constexpr const char* k_provider_namespace_env = "QV_PROVIDER_NAMESPACE";
inline constexpr const char* k_default_service_namespace = "http://ws.ostrevalmine.example/service";
inline constexpr const char* k_default_provider_namespace = "http://token.ostrevalmine.example/";

// Namespace of the client and management endpoints (types 0 and 2).
const std::string& websvc_service_namespace();
// Namespace of the token endpoint (type 1).
const std::string& websvc_provider_namespace();

// The setting as read from value (null: unset). Exposed for tests.
std::string websvc_namespace_setting(const char* value, const char* fallback, bool trailing_slash);
