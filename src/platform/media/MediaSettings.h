#pragma once
// What the writers of this layer are asked to produce. The numbers (bit rates, frame rates, key-frame
// intervals) are the engine's decisions; the layer applies them as given.
#include "platform/core/SampleFormat.h"

#include <QString>

#include <cstdint>

namespace zv {

struct VideoSettings {
    int width = 0;             // H.264 4:2:0 needs even sides: odd values are rounded down to even
    int height = 0;
    double fps = 30;           // the expected source frame rate (rate control; frames keep their own times)
    std::int64_t bitRate = 0;  // average bit rate in bits per second
    int keyFrameInterval = 30; // the longest distance between two key frames, in frames
    QString preset = QStringLiteral("veryfast"); // libx264 speed preset
    bool bFrames = true;       // false: every frame is shown in the order it is coded (no reordering
                               // delay; a fragmented file has no edit list to hide that delay)
};

struct SoundSettings {
    int sampleRate = 48000;
    int channels = 2;
    std::int64_t bitRate = 128000;
};

} // namespace zv
