#pragma once
// What every web-service operation shares: the SOAP 1.2 request envelope,
// argument elements, the walks from a reply's root to its result element,
// field reads, and the two reply shapes decided without any state (the
// boolean result and the fault description).

#include <string>

#include "bas/cxml.h"
#include "server/msg_type.h"

// The namespace written into the operation element of a request of type.
const std::string& soap_namespace_of(MSG_TYPE_ type);

// Starts doc: declaration, "soap:Envelope" with its four namespace
// attributes, "soap:Body", and the operation element, which holds the cursor
// afterwards.
void BuildEnvelope(const char* op, CXml& doc, MSG_TYPE_ type);

// Argument elements under the cursor; the cursor stays where it is. A null
// text gives an empty element.
void soap_arg(CXml& doc, const char* name, const char* text);
void soap_arg_int(CXml& doc, const char* name, int value);

// From the root: "soap:Body", "<op>Response", "<op>Result". Returns how many
// of the three steps succeeded; the cursor stays on the deepest element
// reached (the root when none did, nowhere when there is no root).
int soap_walk_by_name(CXml& at, const char* op);
// From the root: three times the first child node, whatever it is. True when
// all three steps succeeded.
bool soap_walk_by_position(CXml& at);

// Fields under the cursor, which stays where it is.
bool soap_has(const CXml& at, const char* name);
// A new text (mem_free) or null when the child is missing or has no text.
char* soap_text(const CXml& at, const char* name);
// absent when the child is missing, empty when it has no text.
int soap_int(const CXml& at, const char* name, int absent, int empty);

// The boolean-result reply: true when the text reached by the position walk
// is present, non-empty and not exactly "false".
bool soap_boolean_result(CXml& xml, const char* reply);

// The description cut from a fault's reason text (null: none found).
inline constexpr const char* k_invalid_error_description = "Invalid Error Description";
std::string soap_fault_description(const char* reason);
// The reason text of a fault reply, or null (mem_free).
char* soap_fault_reason(CXml& xml, const char* reply);
