// The test helpers that are the same on every system.
#include "support.h"

Bytes B(std::initializer_list<int> values) {
    Bytes bytes;
    for (const int v : values) {
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    return bytes;
}

Bytes B(const std::string& text) {
    return Bytes(text.begin(), text.end());
}
