/*
 * Finds a control by its place in the design and checks its kind.
 */
#include "design.h"

#include <stdexcept>
#include <string>

const ControlDesign& FormDesign::Control(std::size_t index, ControlKind kind) const {
    // The range test comes first, so that controls is not read past its end.
    if (index >= controls.size() || controls[index].kind != kind) {
        throw std::logic_error(std::string(name) + " has no such control at " +
                               std::to_string(index));
    }
    return controls[index];
}
