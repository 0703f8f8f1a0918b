#pragma once
// The H.264 output settings of the program's writers: recordings (the quality ladder and the frame
// encoder) at 0.3 bit per pixel per frame with a key frame at least every 30 frames, and the exporter's
// two re-encoding levels.
#include "platform/media/MediaSettings.h"

#include <cstdint>

namespace zv {

// trunc(trunc(width x height) x (fps x bitsPerPixel)), in double precision: 1920 x 1080 at 12 fps and
// 0.3 gives 7464959 (12 x 0.3 falls just short of 3.6).
std::int64_t averageBitRate(double width, double height, double fps, double bitsPerPixel);

// Recording: bit rate at 0.3, expected frame rate fps, key-frame interval 30, size rounded to whole
// pixels (the writer makes the sides even).
VideoSettings recordingVideoSettings(double width, double height, double fps);

// Export: level 1 at 0.05 bit per pixel per frame, any other level at 0.02; key-frame interval 300.
VideoSettings exportVideoSettings(double width, double height, double fps, unsigned level);

} // namespace zv
