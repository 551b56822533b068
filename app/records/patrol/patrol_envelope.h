#pragma once
// The request envelopes of the patrol and counting operations: a SOAP 1.1
// envelope, one line per element, each line ended by a line feed, with one
// argument element per line in the operation's own order.

#include <string>
#include <utility>
#include <vector>

namespace qv::patrol {

using envelope_args_t = std::vector<std::pair<std::string, std::string>>;

// Replaces the five characters XML gives a meaning (& < > " ') by their
// entities. Item names are typed by users and device names come from the
// platform, so a value must never be able to open or close an element.
std::string xml_escape(const std::string& value);

// The whole envelope of operation under the service namespace ns, the
// argument values escaped.
std::string build_envelope(const std::string& operation, const std::string& ns,
                           const envelope_args_t& args);

}  // namespace qv::patrol
