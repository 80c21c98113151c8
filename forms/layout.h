// Where a window and its controls go on a screen: the design scaled from 120 pixels per inch to
// the screen's, the controls aligned to the window's edges fitted to its inside, and the order
// Tab goes through the controls. The front ends draw what it returns.
#pragma once

#include "design.h"

#include <cstddef>
#include <vector>

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

// A size laid out at 120 pixels per inch, in pixels at pixelsPerInch, rounded to the nearest.
int Scaled(int designPixels, int pixelsPerInch);

struct FormLayout {
    int left = 0, top = 0;        // the window's outer place
    int width = 0, height = 0;    // the window's inside, without frame and caption
    std::vector<Rect> controls{}; // the design's controls in its order, each within its parent
    // Every control of the design, each parent's controls by their tab order, a panel just before
    // the controls it holds.
    std::vector<std::size_t> tabOrder{};
};

// The layout of design at pixelsPerInch, the window's inside as designed.
FormLayout LayOut(const FormDesign& design, int pixelsPerInch);
// The same for a window whose inside the user has made width x height pixels.
FormLayout LayOut(const FormDesign& design, int pixelsPerInch, int width, int height);
