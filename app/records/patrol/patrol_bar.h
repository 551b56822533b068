#pragma once
// The bar of a patrol item's count: its width in points and its picture.

#include <QString>

// 15 + 8 fixed points plus count * 180 / largest (integer division; no
// variable part when the largest count is 0).
inline int patrolBarWidth(long long count, long long largest) {
    constexpr long long k_fixed = 15 + 8;
    constexpr long long k_span = 180;
    return static_cast<int>(k_fixed + (largest > 0 ? count * k_span / largest : 0));
}

// The bar picture of a row; rows past the tenth start the colours again.
inline QString patrolBarPicture(int row) {
    static const char* const pictures[] = {
        "inspect_record_length_red.png",    "inspect_record_length_green.png",
        "inspect_record_length_purple.png", "inspect_record_length_azure.png",
        "inspect_record_length_violet.png", "inspect_record_length_yellow.png",
        "inspect_record_length_red.png",    "inspect_record_length_green.png",
        "inspect_record_length_purple.png", "inspect_record_length_azure.png"};
    constexpr int count = sizeof pictures / sizeof pictures[0];
    return QString::fromLatin1(pictures[((row % count) + count) % count]);
}
