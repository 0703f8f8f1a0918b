#pragma once
// The protocol of the four recording windows (screen, camera, cabled device, mirrored device).
//
// The windows live above the shell services and the main controller above the windows; both reach this
// header, which is why it sits here. The owner (the main controller) does, in this order: creates the
// window through its factory, sets complention, calls start() (or startWithDevice()), stops it with
// finishWithComplention(nullptr), reads fps() inside the completion, and finally hides and closes it.
// Everything is called on the main thread.
#include "services/contracts/RecordDevice.h"
#include "platform/core/Error.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace zv {

// A recording's result: the video file, the separate sound file or an empty string, and the error of a
// recording that ended on a failure (its file, when there is one, still holds what was recorded). Three
// empties when the window was finished before anything was recorded.
using RecordComplention =
    std::function<void(const QString &videoPath, const QString &soundPath, const MaybeError &error)>;

class Recorder {
public:
    virtual ~Recorder() = default;

    // Shows the window and prepares it; the capture itself may start later from the window's controls.
    virtual void start() = 0;
    // Device windows: start on the given cabled device or mirroring sender. Other windows ignore the
    // device and start().
    virtual void startWithDevice(const RecordDevice &) { start(); }
    // Pause and resume a running recording; nothing when not recording or already in that state.
    virtual void pauseRecording() = 0;
    virtual void resumeRecording() = 0;
    // The owner's pause command: pauses a running recording, resumes a paused one (the screen window
    // runs its countdown first when that is switched on). Nothing while not recording.
    virtual void pauseAction() = 0;
    // Stops the window's work. While recording the result arrives later through complention; when idle
    // it ends at once and calls complention and block with three empties. Ignored while already ending.
    virtual void finishWithComplention(RecordComplention block) = 0;
    // Frames per second of the window's capture.
    virtual float fps() const = 0;
    virtual bool isRecording() const = 0;

    // Window side: shown or hidden, and closed for good. The mirrored-device window closes itself.
    virtual void setIsVisible(bool visible) = 0;
    virtual void close() = 0;

    // Elapsed whole seconds; no window calls it and the owner does not set it.
    std::function<void(std::uint64_t seconds)> timeHander;
    // Called once per recording on the main queue; set by the owner before start().
    RecordComplention complention;
};

} // namespace zv
