// The request envelope, the result readers and the fault description.

#include <gtest/gtest.h>

#include <string>

#include "bas/cxml.h"
#include "bas/mem.h"
#include "server/mem_text.h"
#include "server/service_impl.h"
#include "server/soap_envelope.h"
#include "server/websvc_errors.h"
#include "server/websvc_settings.h"

namespace {

// encode returns owned text, which mem_text_t holds. A null result becomes "".
std::string encoded(CXml& doc) {
    const mem_text_t text(doc.encode());
    return text ? text.get() : "";
}

// Returns the position of what in text, or npos when it is absent.
std::size_t at(const std::string& text, const std::string& what) {
    return text.find(what);
}

// For each message type, checks four things. The declaration has no standalone attribute. The four
// namespaces appear on the root in a fixed order. The body element carries the provider namespace
// for MSG_TYPE_TOKEN and the service namespace otherwise. Each argument reads back: escaped text
// intact, a null value as a present element without text, and -1 as written.
TEST(SoapEnvelope, DocumentPerEndpointType) {
    const struct {
        MSG_TYPE_ type;
        std::string ns;
    } cases[] = {
        {MSG_TYPE_CLIENT, websvc_service_namespace()},
        {MSG_TYPE_TOKEN, websvc_provider_namespace()},
        {MSG_TYPE_MANAGE, websvc_service_namespace()},
    };
    for (const auto& c : cases) {
        CXml doc;
        BuildEnvelope("AuthenticateV2", doc, c.type);
        soap_arg(doc, "name", "a<b&c");
        soap_arg(doc, "pass", nullptr);
        soap_arg_int(doc, "deviceID", -1);
        const std::string text = encoded(doc);
        // rfind with position 0 checks only for a prefix.
        EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"", 0), 0u) << text;
        EXPECT_EQ(at(text, "standalone"), std::string::npos);
        // The four namespaces in their order, on the root.
        const std::size_t soap =
            at(text, "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"");
        const std::size_t xsi = at(text, "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"");
        const std::size_t xsd = at(text, "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"");
        const std::size_t enc =
            at(text, "xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\"");
        ASSERT_NE(soap, std::string::npos) << text;
        // npos is the largest value, so a later namespace that is absent still breaks one of these
        // orderings. enc is checked on its own below.
        EXPECT_LT(soap, xsi);
        EXPECT_LT(xsi, xsd);
        EXPECT_LT(xsd, enc);
        EXPECT_NE(enc, std::string::npos);

        CXml read;
        ASSERT_EQ(read.decode(text.c_str()), 0);
        // get_root and each first_child move the reader's cursor down one level: Envelope, then
        // Body, then AuthenticateV2. The reads that follow are relative to AuthenticateV2.
        read.get_root();
        ASSERT_TRUE(read.first_child("soap:Body"));
        ASSERT_TRUE(read.first_child("AuthenticateV2"));
        const mem_text_t xmlns(read.get_attribute("xmlns"));
        EXPECT_EQ(std::string(xmlns.get()), c.ns);
        const mem_text_t name(soap_text(read, "name"));
        EXPECT_STREQ(name.get(), "a<b&c");
        EXPECT_TRUE(soap_has(read, "pass"));
        EXPECT_EQ(soap_text(read, "pass"), nullptr);
        EXPECT_EQ(soap_int(read, "deviceID", 0, 0), -1);
        // One child per argument, including the one with a null value.
        EXPECT_EQ(read.child_count(), 3);
    }
    // The body namespace has no trailing slash; the token one keeps its.
    EXPECT_NE(websvc_service_namespace().back(), '/');
    EXPECT_EQ(websvc_provider_namespace().back(), '/');
}

// A CRLF goes before the declaration. pretty puts CRLF and indentation between the elements, to
// check that whitespace is passed over.
std::string envelope(const std::string& inner, bool pretty = false) {
    const std::string nl = pretty ? "\r\n  " : "";
    return "\r\n<?xml version=\"1.0\" encoding=\"utf-8\"?>" + nl +
           "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\">" + nl +
           "<soap:Body>" + nl + inner + nl + "</soap:Body>" + nl + "</soap:Envelope>";
}

// Builds <opResponse xmlns="x"><opResult>text</opResult></opResponse>. pretty adds newlines around
// the Result element.
std::string result(const std::string& op, const std::string& text, bool pretty = false) {
    const std::string nl = pretty ? "\n    " : "";
    return "<" + op + "Response xmlns=\"x\">" + nl + "<" + op + "Result>" + text + "</" + op +
           "Result>" + nl + "</" + op + "Response>";
}

// Creates a fresh ServiceImpl with mem_create_object for each test and releases it afterwards.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override { service_ = mem_create_object<ServiceImpl>(); }
    void TearDown() override { service_->release(); }

    ServiceImpl* service_ = nullptr;
};

// A nonzero code is answered as it is, with false, and no text is passed. With code 0, the handler
// walks to the first child at each level. Only the exact text "false" gives false. Empty text, an
// absent Result, or a body that is not XML also give false. Any other text gives true.
TEST_F(ServiceTest, BooleanResultTable) {
    const struct {
        unsigned int code;
        std::string text;
        int answer;
        bool value;
    } cases[] = {
        {0, envelope(result("GetMyIP", "true")), 0, true},
        {0, envelope(result("GetMyIP", "10.0.0.7")), 0, true},
        {0, envelope(result("GetMyIP", "false")), 0, false},
        // Only the exact text "false" is false.
        {0, envelope(result("GetMyIP", "False")), 0, true},
        {0, envelope(result("GetMyIP", "0")), 0, true},
        {0, envelope(result("GetMyIP", "")), 0, false},
        {0, envelope("<GetMyIPResponse xmlns=\"x\"/>"), 0, false},
        {0, envelope(result("GetMyIP", "true", true), true), 0, true},
        {0, "\r\nnot xml at all", 0, false},
        // The first child at each level: an element before the body is read.
        {0,
         "\r\n<soap:Envelope><soap:Header><a><b>false</b></a></soap:Header><soap:Body>" +
             result("GetMyIP", "true") + "</soap:Body></soap:Envelope>",
         0, false},
        {k_websvc_io_failed, "", static_cast<int>(k_websvc_io_failed), false},
        {k_websvc_bad_status, "", static_cast<int>(k_websvc_bad_status), false},
    };
    for (const auto& c : cases) {
        // Both start at values the callback must overwrite, -7 and the opposite of the expected
        // value, so a missing call fails the checks.
        int answer = -7;
        bool value = !c.value;
        bas::callback<void(int, bool)> done([&](int a, bool v) {
            answer = a;
            value = v;
        });
        // Text is passed only with code 0, mirroring a transport failure that has no body.
        service_->OnBooleanResult(c.code, c.code ? nullptr : c.text.c_str(), done);
        EXPECT_EQ(answer, c.answer) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// soap_result_text finds BindDeviceResult by name. The result is null for empty text, for a Result
// of another operation, for a response without a Result, for text that is not XML, and for a null
// reply.
TEST(SoapEnvelope, ResultTextByName) {
    const struct {
        std::string reply;
        const char* text;  // null: no result text
    } cases[] = {
        {envelope(result("BindDevice", "42")), "42"},
        {envelope(result("BindDevice", "7", true), true), "7"},
        // Found by name, unlike the position walk: a header before the body
        // is passed over.
        {"\r\n<soap:Envelope><soap:Header><a><b>false</b></a></soap:Header><soap:Body>" +
             result("BindDevice", "true") + "</soap:Body></soap:Envelope>",
         "true"},
        {envelope(result("BindDevice", "")), nullptr},
        {envelope(result("UnbindDevice", "1")), nullptr},
        {envelope("<BindDeviceResponse xmlns=\"x\"><Other>1</Other></BindDeviceResponse>"),
         nullptr},
        {"\r\nnot xml at all", nullptr},
    };
    for (const auto& c : cases) {
        CXml xml;
        const mem_text_t text(soap_result_text(xml, c.reply.c_str(), "BindDevice"));
        if (c.text)
            EXPECT_STREQ(text.get(), c.text) << c.reply;
        else
            EXPECT_EQ(text, nullptr) << c.reply;
    }
    CXml xml;
    EXPECT_EQ(soap_result_text(xml, nullptr, "BindDevice"), nullptr);
}

// Builds a SOAP 1.2 Fault with a Code. soap:Reason and its Text are added only when reason is not
// null.
std::string fault(const std::string* reason) {
    std::string inner = "<soap:Fault><soap:Code><soap:Value>soap:Receiver</soap:Value></soap:Code>";
    if (reason)
        inner +=
            "<soap:Reason><soap:Text xml:lang=\"en\">" + *reason + "</soap:Text></soap:Reason>";
    inner += "</soap:Fault>";
    return "\r\n" + envelope(inner);
}

// The description runs from just after the last "Exception:" to four characters before the server
// word. "Exception: abc " puts the word 15 characters after the E: " abc " is 5 characters, and
// dropping 4 leaves " ". At 14 characters apart nothing is left, which gives the invalid text.
// Without "Exception:", or when the word comes only before the last marker, the result is "".
TEST_F(ServiceTest, FaultDescriptionTable) {
    const std::string invalid = k_invalid_error_description;
    const struct {
        const char* reason;  // null: no soap:Reason at all
        std::string describe;
    } cases[] = {
        {"X.Exception: Device is offline at Ostrevalmine.Platform.Run()", " Device is offline"},
        // Cut after the last marker.
        {"A.Exception: outer ---> B.Exception: inner at Ostrevalmine.X", " inner"},
        // The server word only before the last marker: nothing.
        {"A.Exception: a at Ostrevalmine.X ---> B.Exception: b at Elsewhere", ""},
        {"no marker at Ostrevalmine.X", ""},
        {"Exception:Ostrevalmine", invalid},
        {"Exception: ab Ostrevalmine", invalid},  // 14 apart
        {"Exception: abc Ostrevalmine", " "},     // 15 apart: one character
        {"", invalid},
        {nullptr, invalid},
    };
    for (const auto& c : cases) {
        std::string reason = c.reason ? c.reason : "";
        service_->OnFault(static_cast<int>(k_websvc_fault_text),
                          fault(c.reason ? &reason : nullptr).c_str());
        EXPECT_EQ(std::string(service_->Describe_()), c.describe)
            << (c.reason ? c.reason : "(none)");
    }
    // Code 0 changes nothing; a body that is no XML has no text.
    const std::string first = cases[0].reason;
    service_->OnFault(static_cast<int>(k_websvc_fault_text), fault(&first).c_str());
    service_->OnFault(0, "anything");
    EXPECT_EQ(std::string(service_->Describe_()), cases[0].describe);
    service_->OnFault(static_cast<int>(k_websvc_fault_text), "\r\n\r\n<html>oops</html>");
    EXPECT_EQ(std::string(service_->Describe_()), invalid);
}

}  // namespace
