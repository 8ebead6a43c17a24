// Small images for the viewer tests.
#pragma once

#include <cstdint>
#include <vector>

#include "grayscope/view/viewer_image.h"
#include "tests/support/synthetic_image.h"

namespace grayscope_test {

// width x height pixels with the values produced by value(x, y), statistics built.
template <typename F>
grayscope::ViewerImage MakeImage(int width, int height, F value)
{
    grayscope::ViewerImage image;
    image.width = width;
    image.height = height;
    image.pixels = test_support::Pattern(width, height, value);
    grayscope::BuildStatistics(&image);
    return image;
}

}  // namespace grayscope_test
