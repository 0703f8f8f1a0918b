#pragma once
// Joins timed sound segments (the mirrored device's WAVE files) into one M4A file: each segment is laid on
// one track at its start time, silence fills the time between, and the track is encoded as AAC, 2
// channels, 44100 Hz.
//
// Threads: the constructor, addAudioTrackWithFile and exportWithBlock from one thread at a time (the
// caller's worker). The export runs on the global queue and needs nothing of this object afterwards, so
// the joiner may be dropped as soon as exportWithBlock returns; the block is called on the main queue.
#include "audio/AudioTimeline.h"
#include "platform/core/Error.h"

#include <QString>

#include <functional>

namespace zv {

class AudioMixManager {
public:
    using ExportBlock = std::function<void(const QString &path, const MaybeError &error)>;

    explicit AudioMixManager(const QString &audioPath) : m_audioPath(audioPath) {}

    // Places the first sound stream of the file at startTime seconds, at most `duration` seconds of it
    // (all of it when shorter). A null path places `duration` seconds of silence there. A file without
    // sound (missing, unreadable) is logged and adds nothing.
    void addAudioTrackWithFile(const QString &path, double startTime, double duration);

    // Replaces any file at audioPath with the joined track. The block gets audioPath and nullopt on
    // success, audioPath and the error on failure; a failed export leaves no file behind.
    void exportWithBlock(ExportBlock block);

    const QString &audioPath() const { return m_audioPath; }
    const AudioTimeline &timeline() const { return m_timeline; }

private:
    QString m_audioPath;
    AudioTimeline m_timeline;
};

} // namespace zv
