/*
 * Derives an average bit rate from frame size, frame rate and bits per pixel, and fills the
 * recording and export settings with it.
 */
#include "engine/H264OutputSettings.h"

#include <cmath>

namespace zv {

std::int64_t averageBitRate(double width, double height, double fps, double bitsPerPixel)
{
    const double pixels = std::trunc(width * height);
    return std::int64_t(std::trunc(pixels * (fps * bitsPerPixel)));
}

VideoSettings recordingVideoSettings(double width, double height, double fps)
{
    VideoSettings s;
    s.width = int(std::lround(width));
    s.height = int(std::lround(height));
    s.fps = fps;
    // The rate uses the unrounded sides: 100.5 x 3 counts as 301 pixels, though the width is
    // stored as 101.
    s.bitRate = averageBitRate(width, height, fps, 0.3);
    s.keyFrameInterval = 30;
    return s;
}

VideoSettings exportVideoSettings(double width, double height, double fps, unsigned level)
{
    VideoSettings s;
    s.width = int(std::lround(width));
    s.height = int(std::lround(height));
    s.fps = fps;
    s.bitRate = averageBitRate(width, height, fps, level == 1 ? 0.05 : 0.02);
    s.keyFrameInterval = 300;
    return s;
}

} // namespace zv
