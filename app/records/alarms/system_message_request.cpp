/*
 * Builds the GetSystemMsg SOAP body, sends it, and turns the reply into QVSystemInfo rows.
 * parse_reply_xml yields the document, walk finds every MessageData element at any depth, and
 * child_text reads its MsgID, MsgContent and Dtime children. Two entry points feed the same
 * parser. fetch_system_messages passes the bytes platform_request returns.
 * system_messages_of_reply first skips the raw buffer's leading CR LF.
 */
#include "app/records/alarms/system_message_request.h"

#include <libxml/tree.h>

#include "app/records/alarms/alarm_time_text.h"
#include "app/shell/common/platform_request.h"
#include "sdk/sdk_platform.h"
#include "server/websvc_settings.h"

namespace qv::app {

namespace {

// The reply buffer starts with the CR LF that ends the reply's header.
constexpr int k_reply_lead = 2;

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
            // Text of nested elements is appended in document order, so
            // <MsgContent>a<b>c</b></MsgContent> reads "ac".
            gather_text(n->children, out);
        }
    }
}

QString child_text(const xmlNode* parent, const char* name) {
    for (const xmlNode* c = parent->children; c; c = c->next) {
        if (!named(c, name)) continue;
        QByteArray text;
        gather_text(c->children, text);
        // Only the first child with that name counts. A missing child gives an empty string, which
        // for Dtime then displays as empty too.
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
            // A MessageData is not searched further, so a MessageData nested inside another one is
            // not listed on its own.
            continue;
        }
        walk(n->children, today, out);
    }
}

}  // namespace

QString system_message_envelope(qint64 page, const QString& service_namespace) {
    const QString op = QString::fromLatin1(k_system_message_operation);
    // The page goes in as a decimal number: page 3 gives <pageIndex>3</pageIndex> inside the
    // operation element that carries the namespace.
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
    const XmlDoc doc = parse_reply_xml(document, length);
    // A document that fails to parse gives no value, while a well-formed one without MessageData
    // gives an empty page. Callers can therefore tell a failure from an empty page.
    if (!doc) return {};
    std::vector<QVSystemInfo> page;
    walk(xmlDocGetRootElement(doc.get()), today, page);
    return page;
}

std::optional<std::vector<QVSystemInfo>> system_messages_of_reply(const char* reply, int length,
                                                                  const QDate& today) {
    // A length of exactly 2 still passes and hands zero document bytes to the parser.
    if (!reply || length < k_reply_lead) return {};
    return parse_system_messages(reply + k_reply_lead,
                                 static_cast<std::size_t>(length - k_reply_lead), today);
}

std::optional<std::vector<QVSystemInfo>> fetch_system_messages(sdk_server_handle server,
                                                               qint64 page, const QDate& today) {
    const QByteArray body =
        system_message_envelope(page, QString::fromStdString(websvc_service_namespace())).toUtf8();
    const auto xml = platform_request(server, k_system_message_operation, body.toStdString());
    // No reply gives no value, the same as malformed XML, so a caller of this function cannot tell
    // the two apart.
    if (!xml) return {};
    return parse_system_messages(xml->data(), xml->size(), today);
}

}  // namespace qv::app
