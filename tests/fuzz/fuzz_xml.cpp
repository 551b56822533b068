// XML bodies arrive from cameras, relays and platforms: any bytes must decode
// to an error code or a document that the cursor can walk, read and print
// again without fault.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bas/cxml.h"
#include "bas/mem.h"

namespace {

// Bounds the work per input so that wide documents do not stall the run.
constexpr int k_visit_budget = 20000;
constexpr int k_find_all_limit = 1000;

void read_everything(const CXml& cursor) {
    mem_free(cursor.get_string());
    mem_free(cursor.get_attribute("Version"));
    mem_free(cursor.get_attribute("ID"));
    (void)cursor.get_int(-1);
    (void)cursor.get_int64(-1);
    (void)cursor.get_bool(false);
    (void)cursor.get_attribute_int("Support", -1);
    (void)cursor.child_count();
}

// Copies of the cursor go down, as readers of repeated elements do.
void walk(const CXml& at, int& budget) {
    if (--budget < 0) return;
    read_everything(at);
    CXml child = at;
    for (bool more = child.first_child(nullptr); more && budget > 0;
         more = child.next_sibling(nullptr))
        walk(child, budget);
}

void find_every(const CXml& root, const char* name) {
    CXml search = root;
    for (int i = 0; i < k_find_all_limit && search.find_all(name); ++i) {
        read_everything(search);
        CXml named = search;
        if (named.first_child("Name")) (void)named.next_sibling("Name");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(size + 1, '\0');
    if (size) std::memcpy(text.data(), data, size);

    CXml doc;
    const int decoded = doc.decode(text.data());
    if (decoded != 0 && decoded != -1) __builtin_trap();
    doc.get_root();
    if (doc.valid()) {
        int budget = k_visit_budget;
        walk(doc, budget);
        find_every(doc, "Area");
        find_every(doc, "a");
        find_every(doc, "Message");
    }
    char* printed = doc.encode();
    if (printed) {
        CXml again;
        (void)again.decode(printed);
        mem_free(printed);
    }
    return 0;
}
