#pragma once
// Plays the mirrored device's sound while its window previews it: the session hands over packets of
// interleaved signed 16-bit PCM one by one (its sound thread), they wait in a queue, and an output of the
// sound server pulls them from its own thread. Every 400th packet a pacing check drops the newest queued
// packets when fewer packets have come than the time since the set-up accounts for (AirDeviceRules.h).
//
// Set-up and stop follow the session's sound stream: a start (re)starts playback with a new, empty
// queue, a stop ends it and drops what waits; a packet of a stream whose start the window did not see
// sets playback up too. A format without a rate, channels or packet length is never played. The output
// is made on a queue of the playback's own ("com.caldrith.audioplay"), since opening it waits for the
// sound server; a set-up that a stop or a newer set-up overtook while its output was being made throws
// that output away.
//
// The sound switch and the slider of the window set the gain of what is played (not of what is
// recorded): 0 is silence. When no output can be made (no sound server) nothing is queued until the
// stream starts again.
//
// Threads: streamChanged, setStream, stop and close on the main thread; packet on the session's sound
// thread; the output's render on the sound server's thread; setPlaying, setGain and queued on any. One
// lock guards the queue (the render takes it only to take one packet), another the playback state.
// After close() returns no render call runs and no output is made any more.
#include "platform/core/Dispatch.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace zv {

struct AirSoundFormat {
    double sampleRate = 0;
    int channels = 0;
    int bitsPerChannel = 16; // 0 from the session means 16
    int frameSize = 0;       // frames per packet as the session reports them (480)
    bool usable() const { return sampleRate > 0 && channels > 0 && frameSize > 0; }
};

// Where the sound is played: started once, stopped once. Stopping waits until the render has left and
// will not run again.
class AirSoundOutput {
public:
    virtual ~AirSoundOutput() = default;
    virtual void stop() = 0;
};
// Fills `bytes` bytes at `out` (already zeroed) with what is to be played; called on the output's thread.
using AirSoundFill = std::function<void(std::uint8_t *out, std::size_t bytes)>;
// Makes and starts an output of that format which plays through the fill; null when that failed.
using AirSoundOutputMaker = std::function<std::unique_ptr<AirSoundOutput>(const AirSoundFormat &format, AirSoundFill fill)>;

class AirSoundPlayback {
public:
    // The sound server's default output through the PCM player.
    static AirSoundOutputMaker standardOutput();
    // Monotonic seconds (any thread).
    static double steadySeconds();

    // `background` runs the making of an output later, on another thread (never inline); by default the
    // playback's own serial queue.
    explicit AirSoundPlayback(AirSoundOutputMaker maker = standardOutput(), std::function<double()> clock = steadySeconds,
                              std::function<void(Task)> background = {});
    ~AirSoundPlayback();
    AirSoundPlayback(const AirSoundPlayback &) = delete;
    AirSoundPlayback &operator=(const AirSoundPlayback &) = delete;

    // The session's sound stream as it is when the window attaches (nothing is started or stopped).
    void setStream(bool connected, const AirSoundFormat &format);
    // The stream was set up (started) or torn down.
    void streamChanged(bool started, const AirSoundFormat &format);
    // Packets are queued for playing only while playing (the window stops queueing when its recording
    // ends; what waits still plays).
    void setPlaying(bool playing);
    void setGain(float gain);
    // One packet from the session.
    void packet(const QByteArray &pcm);
    // A copy of the packets waiting to be played, oldest first (empty when no playback runs).
    QList<QByteArray> queued() const;
    // Stops and drops the output; the stream may start it again.
    void stop();
    // stop(), for good.
    void close();

    // For tests.
    bool hasOutput() const;
    bool settingUp() const;
    std::uint64_t packetIndex() const;
    std::size_t queuedCount() const;

    // At most this many packets wait (about 8 s at the usual rates): a sender that sends faster than it
    // plays cannot make the queue grow without end; the oldest give way.
    static constexpr std::size_t kMaxQueued = 1000;

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::unique_ptr<SerialQueue> m_makers; // the default background
};

} // namespace zv
