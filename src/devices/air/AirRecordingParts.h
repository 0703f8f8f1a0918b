#pragma once
// The writers a mirrored-device recording goes through: the H.264 movie writer its frames go to at 12 per
// second, the mixer that lays its sound segments on one track, and the join of movie and track without
// re-encoding. The standard parts are the engine's AVEncoder, the sound layer's AudioMixManager and the
// engine's AVCombiner; tests put stand-ins in their place.
//
// Every answer (done) comes on the main queue, later than the call.
#include "devices/air/AirSoundSegments.h"
#include "engine/BufferObject.h"
#include "platform/core/Error.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace zv {

class AirMovieWriter {
public:
    virtual ~AirMovieWriter() = default;
    // The frame, presented at frameIndex / 12 s.
    virtual void encode(const std::shared_ptr<BufferObject> &frame, std::int64_t frameIndex) = 0;
    // Writes what was handed in and completes the file; the writer's error, if it failed on the way.
    virtual void finish(std::function<void(const MaybeError &error)> done) = 0;
};

struct AirRecordingParts {
    using Done = std::function<void(const QString &path, const MaybeError &error)>;
    // A writer of a movie of that size at the path, started; null when the file cannot be made.
    std::function<std::unique_ptr<AirMovieWriter>(const QString &path, QSize size)> makeWriter;
    // Lays the segments on one track into "<first segment>-final.m4a" and answers its path with the
    // mixer's error; the segment files go only once the track is written. No segments: (empty, none).
    std::function<void(const std::vector<AudioSegmentInfo> &segments, Done done)> mix;
    // Joins the movie and the sound file when there is one; (empty, none) when there is none.
    std::function<void(const QString &video, const QString &sound, Done done)> join;

    static AirRecordingParts standard();
};

} // namespace zv
