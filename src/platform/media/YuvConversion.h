#pragma once
// The conversion every screen and image frame takes on its way to the H.264 encoder: 32-bit BGRX pixels
// (BGRA too; alpha is ignored, as the encoder has none) into planar YUV 4:2:0 with BT.709 coefficients
// at limited range, the colours our movies are tagged with. Each chroma sample is the mean of its 2 x 2
// pixels (of the one or two there are in an odd last column or row).
//
// libswscale does the same job at three to five times the cost on 1080p screens; this is the one
// conversion the recorder runs on every pixel of every frame, so it has a loop of its own that the
// compiler vectorises. FrameScaler takes it for same-size conversions; scaling stays with libswscale.
//
// Pure arithmetic on memory the caller owns: any thread, any number at once on distinct rows.
#include <cstddef>
#include <cstdint>

namespace zv {

// Converts source rows [top, bottom) of a width x height picture into the three planes (Y, U, V, with
// their strides). `top` is even; `bottom` is even or the picture's height, so that every chroma row is
// made from both of its source rows.
void bgrxRowsToYuv420(const std::uint8_t *source, std::ptrdiff_t sourceStride, int width, int height, int top,
                      int bottom, std::uint8_t *const planes[3], const int strides[3]);

} // namespace zv
