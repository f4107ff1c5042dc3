// PNG files of the overlay's pixels.
#pragma once

#include <cstdint>
#include <string>

namespace preview {

// Writes a width x height image of premultiplied BGRA pixels (0xAARRGGBB in
// a 32-bit word, as the DIB and Direct2D hold them), rows top-down without
// padding, as a PNG with straight alpha. Throws RunError.
void WritePng(const std::string& path, int width, int height, const uint32_t* pixels);

}  // namespace preview
