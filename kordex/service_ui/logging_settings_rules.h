// The acquired-frames logging dialog's one derived value, without Qt.
#pragma once

#include <string>

namespace kordex::service_ui {

// "Logged Frames' Dimension": "%dx%d", the frame width and height each
// divided (truncating) by the downscale; a downscale of 0 or less counts as
// 1.
std::string LoggedFrameDimension(int frameWidth, int frameHeight, int downScale);

}  // namespace kordex::service_ui
