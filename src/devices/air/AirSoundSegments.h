#pragma once
// The sound of a mirrored-device recording, written as WAVE segments: one segment per run of the
// sender's sound stream, each placed on the recording's 12-per-second timeline by the frame numbers at
// which it was opened and closed.
//
// The first write of a segment also takes what waits in the playback queue at that moment (it is about
// to be heard with the picture already recorded), once: later packets go one by one. Closing waits for
// every write queued before it, so a closed segment is complete on disk.
//
// Threads: open and close on the main thread, packet on the session's sound thread. One lock orders them,
// so no packet goes to a writer that is being closed; the writes themselves run on the writer's queue.
#include "audio/PcmFormat.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace zv {

class QNRecorder;

// One closed segment: its file and where it lies on the recording's timeline, in seconds.
struct AudioSegmentInfo {
    QString path;
    double beginDuration = 0; // start frame number / 12
    double endDuration = 0;   // frame number at closing / 12
};

class AirSoundSegments {
public:
    AirSoundSegments();
    ~AirSoundSegments();
    AirSoundSegments(const AirSoundSegments &) = delete;
    AirSoundSegments &operator=(const AirSoundSegments &) = delete;

    bool isOpen() const;
    // Opens a segment at that path from that frame number (nothing when one is open). A format WAVE cannot
    // hold gives a writer that writes nothing (it says why).
    void open(const QString &path, const PcmFormat &format, std::int64_t startFrame);
    // Closes the open segment at that frame number once its writes are on disk; its record, or nothing
    // when none was open.
    std::optional<AudioSegmentInfo> close(std::int64_t endFrame);
    // One packet of the session's sound; `waiting` gives the playback queue's copy for a first write.
    void packet(const QByteArray &pcm, const std::function<QList<QByteArray>()> &waiting);

private:
    mutable std::mutex m_mutex;
    std::unique_ptr<QNRecorder> m_audioRecorder;
    bool m_wroteFirst = false;
    std::int64_t m_startFrameIndex = 0;
};

} // namespace zv
