#pragma once
// Copying streams from media files into a new MP4 without decoding them (the packets are written as they
// were read). The joiner, the exporter and the finishing of fragmented recordings use it.
//
// Blocking: runs on the calling thread until the file is written; call it from a worker. The progress
// callback runs on that same thread.
#include "platform/core/Error.h"

#include <QString>

#include <functional>
#include <vector>

namespace zv {

struct RemuxTrack {
    enum class Kind { Video, Sound };
    QString path;           // the file to take the stream from
    Kind kind = Kind::Video; // its first stream of this kind is copied
    double maxSeconds = -1; // > 0: packets starting at or after this time are left out
    double frameSeconds = 0; // > 0: how long a picture without a duration of its own lasts (one frame)
};

struct RemuxOptions {
    bool fastStart = false;                 // index at the front (for playback over a network)
    const char *format = "mp4";             // libavformat muxer
    std::function<void(double)> progress;   // fraction written, 0...1, rising
};

// Writes the tracks into `outPath`. The file is written beside it under a temporary name and moved over
// `outPath` only when complete, so an existing file there (even one of the inputs) survives a failure.
// A track whose file has no stream of its kind is an error.
MaybeError remuxTracks(const std::vector<RemuxTrack> &tracks, const QString &outPath, const RemuxOptions &options = {});

} // namespace zv
