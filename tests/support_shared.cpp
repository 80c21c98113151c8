// The test helpers that are the same on every system.
#include "support.h"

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
std::string hookedStep;
std::function<void()> hookedAction;
} // namespace

extern "C" void VarnelFileStep(const char* step) {
    if (hookedAction && hookedStep == step) {
        hookedAction();
    }
}

AtStep::AtStep(const char* step, std::function<void()> action) {
    hookedStep = step;
    hookedAction = std::move(action);
}

AtStep::~AtStep() {
    hookedAction = nullptr;
}
