#pragma once
// Searching all groups and devices of the account: the text is matched as a
// substring without regard to case against a group's name, and a device's
// name and serial number (and, on the group list screen, its address text).
// Results: matching groups, then online devices, then offline devices, each
// in the order given.

#include <QString>
#include <optional>
#include <vector>

#include "app/shell/core/QVObjNode.h"

namespace qv::tree {

struct SearchScope {
    std::vector<QVObjNodePtr> groups;   // every group of the account, in key order
    std::vector<QVObjNodePtr> devices;  // every device of the account, in key order
    bool match_uri = false;             // the group list also matches the address text
};

// No text at all, or an empty one, finds nothing.
std::vector<QVObjNodePtr> handleSearchForTerm(const std::optional<QString>& term,
                                              const SearchScope& scope);

}  // namespace qv::tree
