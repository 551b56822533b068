/*
 * Validates the password-change fields, builds the SOAP request that carries the change and reads
 * its reply. checkPasswordField judges a single field when its edit ends, and verifyPassword runs
 * the full check before sending. Both share the 15-unit limit and the letters-and-digits rule.
 * readModifyPasswordReply parses the answer, findResult searches its element tree, and
 * textBoolValue turns the element's text into a Boolean.
 */
#include "app/shell/password/password_rules.h"

#include <libxml/tree.h>

#include <memory>

#include "app/shell/common/password_text.h"
#include "app/shell/common/platform_request.h"
#include "server/websvc_settings.h"

namespace qv::app {
namespace {

constexpr int kMaxPasswordLength = 15;

// Walks elements in document order: a result element is read and not
// walked into; every other element is.
void findResult(xmlNode* node, bool* value) {
    // Each match overwrites *value, so when several result elements occur the last one in document
    // order decides; with none, *value keeps what the caller set.
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        if (xmlStrcmp(node->name, BAD_CAST "ModifyPasswordResult") == 0) {
            // xmlNodeGetContent joins all the text beneath the element into a newly allocated
            // copy, which xmlFree releases below.
            xmlChar* content = xmlNodeGetContent(node);
            *value = textBoolValue(QString::fromUtf8(reinterpret_cast<const char*>(content)));
            xmlFree(content);
            continue;
        }
        findResult(node->children, value);
    }
}

}  // namespace

bool QV_IsChineseCharacter(const QString& text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u > 0x4E00 && u < 0x9FFF) return true;
    }
    return false;
}

FieldReturnVerdict checkPasswordField(int tag, const QString& text, const QString& newPassword) {
    if (text.isEmpty()) return {FieldReturnAction::Refocus, "不允许输入为空"};
    if (QV_IsChineseCharacter(text)) return {FieldReturnAction::Clear, "禁止中文输入。"};
    if (!onlyLettersAndDigits(text) || text.size() > kMaxPasswordLength)
        return {FieldReturnAction::ClearRefocus, "密码必须1-15位，不能输入特殊字符"};
    // Only the repetition field (tag 103) is compared with the new password; a mismatch still
    // accepts the text but returns the message to show.
    if (tag == 103 && text != newPassword)
        return {FieldReturnAction::Accept, "两次输入的新密码不同，请重新输入"};
    return {FieldReturnAction::Accept, {}};
}

QString verifyPassword(const QString& oldPassword, const QString& newPassword,
                       const QString& confirm, const QString& loginPass) {
    // The order decides which message is seen: a wrong old password with matching new entries
    // reports the old password even when the new one is too long.
    if (oldPassword.isEmpty() || newPassword.isEmpty() || confirm.isEmpty())
        return "不允许输入为空";
    if (newPassword != confirm) return "两次输入的新密码不同，请重新输入";
    if (oldPassword != loginPass) return "旧密码输入不正确，请重新输入";
    if (newPassword == oldPassword) return "新密码和旧密码相同，请重新输入";
    if (newPassword.size() > kMaxPasswordLength || QV_IsChineseCharacter(oldPassword) ||
        QV_IsChineseCharacter(newPassword))
        return "新密码必须1-15位，不能输入特殊字符";
    if (!onlyLettersAndDigits(newPassword)) return "密码必须1-15位，不能输入特殊字符";
    return {};
}

QString clientServiceNamespace() {
    // The web-service transport's own setting, so every envelope carries the
    // namespace the SDK's requests do.
    return QString::fromStdString(websvc_service_namespace());
}

QByteArray modifyPasswordEnvelope(const QString& oldPassword, const QString& newPassword) {
    QString body;
    body += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    body +=
        "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n";
    body += "<soap:Body>\n";
    // The namespace sits in an attribute, so it is escaped too; toHtmlEscaped turns <, >, & and "
    // into entities.
    body += "<ModifyPassword xmlns=\"" + clientServiceNamespace().toHtmlEscaped() + "\">\n";
    body += "<oldPass>" + oldPassword.toHtmlEscaped() + "</oldPass>\n";
    body += "<newPass>" + newPassword.toHtmlEscaped() + "</newPass>\n";
    body += "</ModifyPassword>\n";
    body += "</soap:Body>\n";
    body += "</soap:Envelope>\n";
    return body.toUtf8();
}

bool readModifyPasswordReply(const char* reply, int length) {
    // The buffer starts with the CR LF that ends the reply header.
    constexpr int kHeaderEnd = 2;
    // Two bytes or fewer leave nothing to parse, so the reply reads as false; a failed parse also
    // reads false.
    if (!reply || length <= kHeaderEnd) return false;
    const XmlDoc doc = parse_reply_xml(reply + kHeaderEnd, length - kHeaderEnd);
    if (!doc) return false;
    bool value = false;
    // Starting from false means a reply without a result element reports failure.
    findResult(xmlDocGetRootElement(doc.get()), &value);
    return value;
}

bool textBoolValue(const QString& text) {
    // Examples: " -0012" skips the blank, the sign and both zeros and stops at '1', giving true;
    // "0" or "+" runs off the end, giving false; "false" stops at 'f', giving false.
    int i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    while (i < text.size() && (text[i] == '+' || text[i] == '-' || text[i] == '0')) ++i;
    if (i >= text.size()) return false;
    const QChar c = text[i];
    return c == 'T' || c == 't' || c == 'Y' || c == 'y' || (c >= '1' && c <= '9');
}

}  // namespace qv::app
