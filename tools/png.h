// PNG output for the desktop icons, which need the alpha channel BMP lacks.
#pragma once

#include <string>
#include <vector>

#include "image.h"

namespace veltrach::pics {

// Writes an 8-bit RGBA PNG; `alpha` holds one coverage in 0..1 per pixel, row by row.
// Throws std::runtime_error naming the file.
void WritePng(const Image& image, const std::vector<double>& alpha, const std::string& path);

}  // namespace veltrach::pics
