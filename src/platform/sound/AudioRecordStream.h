#pragma once
// Capture from one input of the sound server (a microphone, the monitor of an output, the program's
// aggregate input).
//
// Threads and ownership:
//  - start(), stop() and the destructor are called on any thread except the sound thread, i.e. never from
//    inside the frames callback. After stop() (or the destructor) returns, the callback is not running and
//    will not run again, so whatever it captured may be destroyed.
//  - The frames callback runs on the sound thread, with the server's lock held. It must return quickly
//    and must not block, wait for another thread, or call into AudioSystem or a stream; copying the
//    frames into a lock-free ring or a writer queue is the intended use. The data pointer is valid only
//    during the call.
//  - The failure handler runs on the main thread, at most once per start(), when the stream ends without
//    stop(): the source was removed, the server went away. It is not called after stop().
//
// Devices: a stream on a named device stays on it and ends (failure handler) when the device goes away;
// a stream on the default input (empty uid) follows the default when it changes.
//
// Errors: start() answers false (and calls nothing) when there is no server, the source does not exist, or
// the server refused the format; the reason is in lastError().
#include "platform/core/Error.h"
#include "platform/sound/AudioStreamFormat.h"

#include <QString>

#include <functional>
#include <memory>

namespace zv {

class AudioRecordStream {
public:
    // frames: count frames of interleaved samples in the stream's format; timestamp: audioClockNow()
    // seconds at which the first of them was captured. The times follow the stream's own sample count,
    // kept to the server's timing info by RecordClock: from one piece to the next they advance by the
    // piece's length, give or take a drift of at most RecordClock::kMaxSlew, unless the stream had a
    // hole or the server moved its latency (a step of more than RecordClock::kStepSeconds). The times of
    // a stream's first moments are the server's first guesses (PulseAudio corrects them by a quarter
    // second and more): a stream started with holdUntilSettled holds its pieces back while it settles
    // (its first RecordClock::kSettleSeconds, half a second at the most, so that a recording stopped
    // soon after its start still gets its sound) and hands them on together, with the settled times, once
    // it has (or when it is stopped before, by the best timing it had; that call runs on the stopping
    // thread, with the server's lock held).
    using Frames = std::function<void(const void *data, std::size_t frames, double timestamp)>;
    using Failure = std::function<void(const Error &)>;

    AudioRecordStream();
    ~AudioRecordStream();
    AudioRecordStream(const AudioRecordStream &) = delete;
    AudioRecordStream &operator=(const AudioRecordStream &) = delete;

    // Starts capturing from the input of that uid (empty: the default input) and waits until the server
    // has accepted the stream. A running stream is stopped first. fragmentSeconds is about the size of
    // the pieces the callback gets (the server may hand smaller ones).
    bool start(const QString &sourceUID, const AudioStreamFormat &format, Frames frames, Failure failure = {},
               double fragmentSeconds = 0.04, bool holdUntilSettled = false);
    void stop();
    bool isRunning() const;
    const AudioStreamFormat &format() const;
    const MaybeError &lastError() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace zv
