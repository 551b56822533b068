#pragma once
// The system-message request: the "GetSystemMsg" envelope this application
// builds itself, sent through the generic platform request, and the walk of
// its reply.

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

#include "app/records/alarms/QVAlarmInfo.h"
#include "sdk/sdk_types.h"

namespace qv::app {

inline constexpr const char* k_system_message_operation = "GetSystemMsg";

// The whole SOAP 1.1 envelope asking for one page, every line ending in a
// line feed.
QString system_message_envelope(qint64 page, const QString& service_namespace);

// The messages of a reply document (the bytes after the reply's leading
// CR LF). No value when the bytes are not a well-formed XML document. The
// parser never touches the network and never expands entities.
std::optional<std::vector<QVSystemInfo>> parse_system_messages(const char* document,
                                                               std::size_t length,
                                                               const QDate& today);

// The reply buffer as sdk_server_common_command hands it over: CR LF, the
// document, a terminator. No value for a missing reply or one too short to
// hold the CR LF.
std::optional<std::vector<QVSystemInfo>> system_messages_of_reply(const char* reply, int length,
                                                                  const QDate& today);

// One page fetched on the calling thread (it blocks): no value when no reply
// came or it was not XML.
std::optional<std::vector<QVSystemInfo>> fetch_system_messages(sdk_server_handle server,
                                                               qint64 page, const QDate& today);

}  // namespace qv::app
