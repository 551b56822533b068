#pragma once
// Display order and search filter of the device tree. Within a level groups
// come first, then online devices and channels, then offline devices, each
// part by name; Chinese characters count by the initial of their reading.

class device_t;

#include <vector>

// Reorders the children of node; true. Placeholders (channel positions
// nobody named) leave the list: the first form releases them, the second
// hands their references to dropped, for a caller that must keep them while
// handles may still reach them.
bool sort_children(device_t* node);
bool sort_children(device_t* node, std::vector<device_t*>& dropped);
// Sorts the children of start and of every group and multi-channel device
// below it; true.
bool sort_tree(device_t* start);
bool sort_tree(device_t* start, std::vector<device_t*>& dropped);
// True when sibling a goes before sibling b. Computes both keys afresh;
// sort_children orders by the same rule with each key computed once.
bool node_name_less(const device_t* a, const device_t* b);

// Shows the children of node that match text (all of them for a null
// text); false for a null node.
bool filter_children(device_t* node, const char* text);
// Shows what matches text below start, and every group and device above a
// match; false when start has no children.
bool filter_tree(device_t* start, const char* text);
