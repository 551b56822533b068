#pragma once
// Bounds on what one reply may make the web-service object allocate. Records
// of the paged lists are fixed-size (1.6 to 3.7 KB each) whatever their
// entry's size in the reply, so a reply of tiny empty entries would otherwise
// cost hundreds of times its own size in memory.

// A page of alarms, notices or shared devices holds tens of entries; the
// entries of a page beyond this many are not read.
inline constexpr int k_websvc_max_page_entries = 1000;
// A shared device carries a few user labels of 1 KB each; its labels beyond
// this many are not kept.
inline constexpr int k_websvc_max_device_tags = 32;
