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

ControlDesign BottomPanel(int clientWidth, int clientHeight) {
    const int height = 41;
    return {.kind = ControlKind::Panel,
            .name = "Panel1",
            .left = 0,
            .top = clientHeight - height,
            .width = clientWidth,
            .height = height,
            .tabOrder = 0,
            .align = Align::Bottom};
}
