// The text of a server fault is the server's to choose: any bytes must decode
// to a description cut from inside the text, or to one of the fixed answers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bas/cxml.h"
#include "server/mem_text.h"
#include "server/soap_envelope.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CXml xml;
    const mem_text_t reason(soap_fault_reason(xml, text.c_str()));
    const std::string description = soap_fault_description(reason.get());
    if (description != k_invalid_error_description && !description.empty() &&
        std::string(reason.get()).find(description) == std::string::npos)
        std::abort();
    // The cut itself, on the raw bytes.
    const std::string raw = soap_fault_description(text.c_str());
    if (raw != k_invalid_error_description && text.find(raw) == std::string::npos) std::abort();
    return 0;
}
