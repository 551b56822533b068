// The tree-row name order on arbitrary UTF-16: consistent answers (a
// comparison and its mirror agree, a name equals itself) and a sort that
// keeps every element whatever the order's lack of transitivity.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/live/tree/tree_name_order.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Names separated by 0xFFFF code units.
    std::vector<QString> names(1);
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (c == 0xFFFF)
            names.emplace_back();
        else
            names.back().append(QChar(c));
    }
    std::vector<std::pair<qv::tree::NameKey, size_t>> keyed;
    for (size_t i = 0; i < names.size(); ++i)
        keyed.emplace_back(qv::tree::make_name_key(names[i]), i);
    for (const auto& a : keyed) {
        if (qv::tree::compare_names(a.first, a.first) != 0) std::abort();
        for (const auto& b : keyed) {
            const int ab = qv::tree::compare_names(a.first, b.first);
            const int ba = qv::tree::compare_names(b.first, a.first);
            if ((ab < 0) != (ba > 0) || (ab == 0) != (ba == 0)) std::abort();
        }
    }
    qv::tree::stable_merge_sort(keyed, [](const auto& a, const auto& b) {
        return qv::tree::compare_names(a.first, b.first) < 0;
    });
    std::vector<int> seen(names.size(), 0);
    for (const auto& k : keyed)
        if (++seen[k.second] != 1) std::abort();
    return 0;
}
