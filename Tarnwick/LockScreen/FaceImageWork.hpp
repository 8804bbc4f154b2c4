#pragma once
#include <optional>

#include "Foundation/Geometry.hpp"
#include "Platform/BgraImage.hpp"

namespace tarnwick::faceimage {

// The image work of the face analyzer on 8-bit sRGB BGRA images. Colour maths happens in linear light, as a
// filter pipeline with a linear working space does; results are written back as sRGB.

double linearFromSrgbByte(std::uint8_t byte);
std::uint8_t srgbByteFromLinear(double linear);

// The part of the image inside `rect`, a whole-pixel rectangle with its origin at the lower left (y up).
platform::BgraImage cropped(const platform::BgraImage& image, const Rect& rect);
// Saturation 0: every pixel becomes its luminance (Rec. 709 weights on linear values); alpha is kept.
platform::BgraImage desaturated(const platform::BgraImage& image);
// The mean linear value of each colour channel over the whole image, rendered as 8-bit without colour
// management: the red channel's byte ÷ 255.
double areaAverageRedLevel(const platform::BgraImage& image);
// Every linear colour value times 2^ev, clipped to 0...1.
platform::BgraImage exposureAdjusted(const platform::BgraImage& image, double ev);

}
