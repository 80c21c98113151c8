#include "design.h"

#include <algorithm>
#include <stdexcept>
#include <string>

const ControlDesign& FormDesign::Control(std::string_view controlName) const {
    const auto found = std::find_if(controls.begin(), controls.end(),
                                    [&](const ControlDesign& c) { return c.name == controlName; });
    if (found == controls.end()) {
        throw std::logic_error(std::string(name) + " has no control " + std::string(controlName));
    }
    return *found;
}
