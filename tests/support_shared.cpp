// The test helpers that are the same on every system.
#include "support.h"

#include <map>
#include <string>
#include <utility>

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

namespace {
// The actions of the AtStep objects that exist, by their steps.
std::map<std::string, std::function<void()>> hooked;
} // namespace

extern "C" void VarnelFileStep(const char* step) {
    const auto found = hooked.find(step);
    if (found != hooked.end()) {
        found->second();
    }
}

AtStep::AtStep(const char* step, std::function<void()> action) : step_(step) {
    hooked[step_] = std::move(action);
}

AtStep::~AtStep() {
    hooked.erase(step_);
}
