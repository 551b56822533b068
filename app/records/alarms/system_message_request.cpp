#include "app/records/alarms/system_message_request.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

#include "app/records/alarms/alarm_time_text.h"
#include "server/websvc_settings.h"
#include "sdk/sdk_platform.h"

namespace qv::app {

namespace {

// The reply buffer starts with the CR LF that ends the reply's header.
constexpr int k_reply_lead = 2;

// Replies from the platform are data, never instructions: no network, no
// external DTD, no entity expansion, no error chatter on the console.
constexpr int k_parse_options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

struct doc_free {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

bool named(const xmlNode* n, const char* name) {
    return n->type == XML_ELEMENT_NODE &&
           xmlStrEqual(n->name, reinterpret_cast<const xmlChar*>(name));
}

// Only the element's own text and CDATA count: an entity reference stays
// unexpanded and adds nothing.
void gather_text(const xmlNode* n, QByteArray& out) {
    for (; n; n = n->next) {
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            if (n->content) out += reinterpret_cast<const char*>(n->content);
        } else if (n->type == XML_ELEMENT_NODE) {
            gather_text(n->children, out);
        }
    }
}

QString child_text(const xmlNode* parent, const char* name) {
    for (const xmlNode* c = parent->children; c; c = c->next) {
        if (!named(c, name)) continue;
        QByteArray text;
        gather_text(c->children, text);
        return QString::fromUtf8(text);
    }
    return {};
}

void walk(const xmlNode* n, const QDate& today, std::vector<QVSystemInfo>& out) {
    for (; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        if (named(n, "MessageData")) {
            out.push_back({child_text(n, "MsgID"), child_text(n, "MsgContent"),
                           system_time_display(child_text(n, "Dtime"), today)});
            continue;
        }
        walk(n->children, today, out);
    }
}

}  // namespace

QString system_message_envelope(qint64 page, const QString& service_namespace) {
    const QString op = QString::fromLatin1(k_system_message_operation);
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
               "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
               "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
               "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
               "<soap:Body>\n") +
           QStringLiteral("<%1 xmlns=\"%2\">\n").arg(op, service_namespace) +
           QStringLiteral("<pageIndex>%1</pageIndex>\n").arg(page) +
           QStringLiteral("</%1>\n").arg(op) + QStringLiteral("</soap:Body>\n</soap:Envelope>\n");
}

std::optional<std::vector<QVSystemInfo>> parse_system_messages(const char* document,
                                                               std::size_t length,
                                                               const QDate& today) {
    if (!document || length == 0 || length > static_cast<std::size_t>(INT32_MAX)) return {};
    std::unique_ptr<xmlDoc, doc_free> doc(
        xmlReadMemory(document, static_cast<int>(length), nullptr, nullptr, k_parse_options));
    if (!doc) return {};
    std::vector<QVSystemInfo> page;
    walk(xmlDocGetRootElement(doc.get()), today, page);
    return page;
}

std::optional<std::vector<QVSystemInfo>> system_messages_of_reply(const char* reply, int length,
                                                                  const QDate& today) {
    if (!reply || length < k_reply_lead) return {};
    return parse_system_messages(reply + k_reply_lead,
                                 static_cast<std::size_t>(length - k_reply_lead), today);
}

std::optional<std::vector<QVSystemInfo>> fetch_system_messages(sdk_server_handle server,
                                                               qint64 page, const QDate& today) {
    const QByteArray body = system_message_envelope(page, QString::fromStdString(websvc_service_namespace())).toUtf8();
    char* reply = nullptr;
    int length = 0;
    sdk_server_common_command(server, k_system_message_operation, body.constData(), &reply,
                              &length);
    if (!reply) return {};
    auto messages = system_messages_of_reply(reply, length, today);
    sdk_free(reply);
    return messages;
}

}  // namespace qv::app
