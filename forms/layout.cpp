#include "layout.h"

#include <algorithm>

int Scaled(int designPixels, int pixelsPerInch) {
    // Half is added away from zero because the division truncates towards it: at 96 per inch, 41
    // gives (3936 + 60) / 120 = 33 and -4 gives (-384 - 60) / 120 = -3.
    const long long scaled = static_cast<long long>(designPixels) * pixelsPerInch;
    const long long half = DesignPixelsPerInch / 2;
    return int((scaled >= 0 ? scaled + half : scaled - half) / DesignPixelsPerInch);
}

namespace {

// An empty parent stands for the window itself.
bool HeldBy(const ControlDesign& control, std::optional<std::size_t> parent) {
    return control.parent ? parent == control.parent->index : !parent;
}

void AddTabOrder(const FormDesign& design, std::optional<std::size_t> parent,
                 std::vector<std::size_t>& order) {
    std::vector<std::size_t> held;
    for (std::size_t i = 0; i < design.controls.size(); ++i) {
        if (HeldBy(design.controls[i], parent)) {
            held.push_back(i);
        }
    }
    // Stable, so that controls with equal tabOrder keep their design order.
    std::stable_sort(held.begin(), held.end(), [&](std::size_t a, std::size_t b) {
        return design.controls[a].tabOrder < design.controls[b].tabOrder;
    });
    for (const std::size_t i : held) {
        order.push_back(i);
        if (design.controls[i].kind == ControlKind::Panel) {
            AddTabOrder(design, i, order);
        }
    }
}

} // namespace

FormLayout LayOut(const FormDesign& design, int pixelsPerInch) {
    return LayOut(design, pixelsPerInch, Scaled(design.ClientWidth(), pixelsPerInch),
                  Scaled(design.ClientHeight(), pixelsPerInch));
}

FormLayout LayOut(const FormDesign& design, int pixelsPerInch, int width, int height) {
    const auto scaled = [&](int designPixels) { return Scaled(designPixels, pixelsPerInch); };
    FormLayout layout{
        .left = scaled(design.left), .top = scaled(design.top), .width = width, .height = height};
    for (const ControlDesign& control : design.controls) {
        layout.controls.push_back({scaled(control.left), scaled(control.top), scaled(control.width),
                                   scaled(control.height)});
    }
    // The window's own controls aligned to its top or bottom edge, then those given the room
    // left.
    Rect room{0, 0, width, height};
    for (std::size_t i = 0; i < design.controls.size(); ++i) {
        const ControlDesign& control = design.controls[i];
        const int controlHeight = layout.controls[i].height;
        if (!control.parent && control.align == Align::Top) {
            layout.controls[i] = {room.left, room.top, room.width, controlHeight};
            room.top += controlHeight;
            room.height -= controlHeight;
        } else if (!control.parent && control.align == Align::Bottom) {
            room.height -= controlHeight;
            layout.controls[i] = {room.left, room.top + room.height, room.width, controlHeight};
        }
    }
    for (std::size_t i = 0; i < design.controls.size(); ++i) {
        const ControlDesign& control = design.controls[i];
        if (!control.parent && control.align == Align::Client) {
            layout.controls[i] = {room.left, room.top, room.width, std::max(0, room.height)};
        }
    }
    AddTabOrder(design, std::nullopt, layout.tabOrder);
    return layout;
}
