#pragma once
// The blocking core of AVCombiner's joins, shared by the joins and the exporter: which tracks go into
// the file (the 0.1 s rule, the sound cut at the video's end) and the packet copy itself.
#include "engine/AVCombiner.h"
#include "platform/core/Error.h"

#include <QString>

#include <atomic>

namespace zv::join {

// A sound or video file to read: a non-empty path naming a regular file.
bool isFile(const QString &path);

struct Plan {
    bool withVideo = false;
    bool withSound = false;
    double videoSeconds = 0;
    double soundSeconds = 0; // what is laid in: the sound's length, cut at the video's end
};

// Decides the tracks of a join of `video`'s picture with `sound`'s sound (an empty sound path: picture
// only). Unreadable inputs are errors; a missing or too short track is simply left out.
MaybeError planJoin(const QString &video, const QString &sound, Plan &plan);

// Writes the planned join into `output` (replaced only when complete). Refuses an output that is one
// of the inputs. `progress`, when given, rises from 0 to 1 as packets are copied.
MaybeError joinTracks(const QString &video, const QString &sound, const QString &output, bool fastStart,
                      std::atomic<float> *progress, Plan *planned = nullptr);

// One asynchronous join: the packet copy on the global queue, the 0.1 s progress poll (its first step at
// once, on the calling thread), then on the main queue a last progress of 1 on success, the completion
// with (output, error), and `ended`.
struct JoinRequest {
    QString video;
    QString sound;
    QString output;
    bool fastStart = false;
    QString preset = kAVAssetExportPresetPassthrough;
    AVCombiner::Progress progress;
    AVCombiner::Complention complention;
    std::function<void()> ended;
    std::shared_ptr<AVCombiner::ExportSession> session = std::make_shared<AVCombiner::ExportSession>();
};
void start(JoinRequest request);

} // namespace zv::join
