/*
 * Carries sound packets from the thread that delivers them to the thread that renders them,
 * through a queue object that is replaced at every set-up. A packet passes a pacing step before it
 * is queued; the render later copies it into the output's buffers and applies the gain. Outputs
 * are made in background tasks, which install their result only if their generation number is
 * still the current one. An output is taken out of the state under the state lock and stopped
 * after that lock is released. Where both locks are needed, the state lock is taken before the
 * queue lock.
 */
#include "devices/air/AirSoundPlayback.h"

#include "audio/AudioUnitPlayer.h"
#include "devices/air/AirDeviceRules.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

namespace zv {

namespace {

// The packets of one playback set-up, shared by the state and that set-up's render.
struct Queue {
    std::mutex mutex;
    std::deque<QByteArray> packets;
};

// What one output plays from: its queue, the window's gain, and the packet it is in the middle of (used
// by the render alone).
struct Render {
    std::shared_ptr<Queue> queue;
    std::shared_ptr<std::atomic<float>> gain;
    int bits = 16;
    QByteArray cacheData;
    qsizetype usedIndex = 0;

    void fill(std::uint8_t *out, std::size_t bytes)
    {
        std::size_t at = 0;
        while (at < bytes) {
            // True before the first packet and at the end of each one. An empty packet is passed
            // over too, since 0 >= 0 sends the loop back for the next.
            if (cacheData.isNull() || usedIndex >= cacheData.size()) {
                usedIndex = 0;
                std::lock_guard lock(queue->mutex);
                if (queue->packets.empty()) {
                    cacheData = QByteArray();
                    break; // the rest stays silent
                }
                cacheData = std::move(queue->packets.front()); // only the oldest entry goes
                queue->packets.pop_front();
                continue;
            }
            // Packets and output buffers need not match in size. With 1920-byte packets and
            // 1024-byte buffers, the first call copies 1024 bytes; the second takes the remaining
            // 896 and then 128 from the next packet.
            const std::size_t n = std::min(bytes - at, std::size_t(cacheData.size() - usedIndex));
            std::memcpy(out + at, cacheData.constData() + usedIndex, n);
            at += n;
            usedIndex += qsizetype(n);
        }
        // Applied after the packets were taken, so silence uses them up at the normal pace and
        // raising the gain again goes on with current sound, not a backlog.
        const float g = gain->load(std::memory_order_relaxed);
        if (g >= 1.0f)
            return;
        // The scaling below reads 16-bit samples. At another sample size a gain between 0 and 1
        // leaves the sound as it is, and only 0 has an effect.
        if (g <= 0.0f || bits != 16) {
            if (g <= 0.0f)
                std::memset(out, 0, at);
            return;
        }
        auto *samples = reinterpret_cast<std::int16_t *>(out);
        // Only the filled part is scaled, two bytes to a sample: 960 bytes are 480 samples. At
        // gain 0.25 a sample of 1000 becomes 250; the gain is below 1 here, so the result cannot
        // overflow.
        for (std::size_t i = 0; i < at / 2; ++i)
            samples[i] = std::int16_t(float(samples[i]) * g);
    }
};

class PlayerOutput final : public AirSoundOutput {
public:
    explicit PlayerOutput(std::unique_ptr<AudioUnitPlayer> player) : m_player(std::move(player)) {}
    ~PlayerOutput() override { stop(); }
    void stop() override
    {
        // Reached twice when the owner calls stop() before the destructor does; the second call
        // finds no player.
        if (!m_player)
            return;
        // The player stops before its block is taken away, so the block is not replaced under a
        // running player.
        m_player->stop();
        m_player->setBlock(nullptr);
        m_player.reset();
    }

private:
    std::unique_ptr<AudioUnitPlayer> m_player;
};

} // namespace

struct AirSoundPlayback::State {
    AirSoundOutputMaker maker;
    std::function<double()> clock;
    std::function<void(Task)> background;

    mutable std::mutex mutex;
    std::condition_variable made; // an output under construction is done
    // Counts background tasks that have not finished. Quick restarts can have several under way,
    // and close() waits for zero.
    int making = 0;
    bool closed = false;
    // Set when a set-up begins, not when an output exists. It stays set if the making fails, which
    // keeps packet() from trying again with every packet.
    bool didInitAudioPlay = false;
    std::uint64_t generation = 0; // grows at every set-up and stop: an older set-up's output is thrown away
    std::unique_ptr<AirSoundOutput> output;
    std::shared_ptr<Queue> queue; // null while no playback runs
    double audioBeginTI = 0;
    std::uint64_t packetIndex = 0;
    bool streamConnected = false;
    AirSoundFormat format;
    bool playing = true;
    std::shared_ptr<std::atomic<float>> gain = std::make_shared<std::atomic<float>>(1.0f);

    void setUpLocked(const std::shared_ptr<State> &self);
    // Call with the mutex held, and stop the returned output after releasing it. The new
    // generation number overtakes a task still making an output. Resetting the queue drops only
    // the state's reference; an old render keeps its own queue until it is gone.
    std::unique_ptr<AirSoundOutput> takeOutputLocked()
    {
        ++generation;
        didInitAudioPlay = false;
        queue.reset();
        return std::move(output);
    }
};

AirSoundOutputMaker AirSoundPlayback::standardOutput()
{
    return [](const AirSoundFormat &format, AirSoundFill fill) -> std::unique_ptr<AirSoundOutput> {
        auto player = std::make_unique<AudioUnitPlayer>(format.sampleRate, format.channels, format.bitsPerChannel,
                                                        format.frameSize);
        player->setBlock([fill](AudioUnitPlayer *, std::uint32_t *, const RenderTimeStamp *, std::uint32_t, std::uint32_t,
                                PcmBufferList *list) {
            for (std::uint32_t i = 0; i < list->numberBuffers; ++i)
                fill(static_cast<std::uint8_t *>(list->buffers[i].data), list->buffers[i].dataByteSize);
            return 0;
        });
        if (!player->start())
            return nullptr; // the player said why
        return std::make_unique<PlayerOutput>(std::move(player));
    };
}

double AirSoundPlayback::steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

AirSoundPlayback::AirSoundPlayback(AirSoundOutputMaker maker, std::function<double()> clock,
                                   std::function<void(Task)> background)
    : m_state(std::make_shared<State>())
{
    m_state->maker = std::move(maker);
    m_state->clock = std::move(clock);
    if (!background) {
        m_makers = std::make_unique<SerialQueue>("com.caldrith.audioplay");
        // The function holds a plain pointer, so the serial queue must outlive every use of it.
        // The destructor therefore closes first, after which no set-up begins.
        background = [queue = m_makers.get()](Task task) { queue->async(std::move(task)); };
    }
    m_state->background = std::move(background);
}

AirSoundPlayback::~AirSoundPlayback()
{
    close();
    m_makers.reset(); // its tasks are done (close waited for them); the thread ends
}

// Runs with the state lock held, and the task takes that same lock, so a background function that
// ran the task inline would deadlock.
void AirSoundPlayback::State::setUpLocked(const std::shared_ptr<State> &self)
{
    didInitAudioPlay = true;
    // Start time and packet count restart together, because pacing weighs one against the other.
    audioBeginTI = clock();
    packetIndex = 0;
    queue = std::make_shared<Queue>();
    const std::uint64_t mine = ++generation;
    auto render = std::make_shared<Render>();
    render->queue = queue;
    render->gain = gain;
    render->bits = format.bitsPerChannel;
    ++making;
    // Format and render are captured as they are now; a later stream change does not reach this
    // task. The maker runs without the lock, so packets can be queued while the output opens.
    background([self, mine, format = format, render] {
        std::unique_ptr<AirSoundOutput> out = self->maker(format, [render](std::uint8_t *o, std::size_t n) { render->fill(o, n); });
        std::unique_ptr<AirSoundOutput> discard;
        {
            std::lock_guard lock(self->mutex);
            // If this set-up was number 5 and a stop has since made the number 6, its output is
            // discarded.
            if (self->closed || mine != self->generation) {
                discard = std::move(out); // overtaken by a stop or a newer set-up
            } else if (out) {
                self->output = std::move(out);
            } else {
                self->queue.reset(); // nothing plays: nothing waits either
            }
        }
        if (discard)
            discard->stop();
        // The count falls only after a discarded output has been stopped, so close() cannot return
        // while one is still running.
        std::lock_guard lock(self->mutex);
        --self->making;
        self->made.notify_all();
    });
}

// Only records the stream. If it is connected and its format usable, the next packet starts
// playback.
void AirSoundPlayback::setStream(bool connected, const AirSoundFormat &format)
{
    std::lock_guard lock(m_state->mutex);
    m_state->streamConnected = connected;
    m_state->format = format;
}

void AirSoundPlayback::streamChanged(bool started, const AirSoundFormat &format)
{
    std::unique_ptr<AirSoundOutput> old;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->closed)
            return;
        m_state->streamConnected = started;
        // A stop leaves the last format in place and ignores the one passed in.
        if (started)
            m_state->format = format;
        old = m_state->takeOutputLocked();
        // A start (also a second one without a stop) plays the new stream from an empty queue; a stop
        // ends playback. A format that cannot be played is not set up.
        if (started && m_state->format.usable())
            m_state->setUpLocked(m_state);
    }
    // Stopping waits for the render, so it happens outside the lock and does not hold up packets
    // meanwhile.
    if (old)
        old->stop();
}

void AirSoundPlayback::setPlaying(bool playing)
{
    std::lock_guard lock(m_state->mutex);
    m_state->playing = playing;
}

// The renders share this value, so a change is heard from the next fill on and carries over to
// later set-ups.
void AirSoundPlayback::setGain(float gain) { m_state->gain->store(std::clamp(gain, 0.0f, 1.0f)); }

void AirSoundPlayback::packet(const QByteArray &pcm)
{
    std::lock_guard lock(m_state->mutex);
    State &s = *m_state;
    if (s.closed)
        return;
    // A stream that ran before the window came: the first packet sets playback up.
    if (!s.didInitAudioPlay && !s.output && s.streamConnected && s.format.usable())
        s.setUpLocked(m_state);
    if (!s.didInitAudioPlay || !s.queue)
        return;
    std::lock_guard queueLock(s.queue->mutex);
    auto &packets = s.queue->packets;
    // Rate and packet length tell how many packets are due: at 48000 Hz and 480 frames each lasts
    // 10 ms, so 400 are due after 4 s.
    const AirPaceStep step = airPacePacket(s.packetIndex, s.clock() - s.audioBeginTI, s.format.sampleRate,
                                           double(s.format.frameSize), packets.size(), s.playing);
    s.packetIndex = step.nextIndex;
    // Runs before the arriving packet is added, so that one is not among those dropped, and ends
    // early if the queue runs out.
    for (std::size_t i = 0; i < step.dropNewest && !packets.empty(); ++i)
        packets.pop_back();
    if (step.queueArriving) {
        packets.push_back(pcm);
        while (packets.size() > kMaxQueued)
            packets.pop_front();
    }
}

QList<QByteArray> AirSoundPlayback::queued() const
{
    std::lock_guard lock(m_state->mutex);
    QList<QByteArray> out;
    if (!m_state->queue)
        return out;
    std::lock_guard queueLock(m_state->queue->mutex);
    for (const QByteArray &p : m_state->queue->packets)
        out << p;
    return out;
}

void AirSoundPlayback::stop()
{
    std::unique_ptr<AirSoundOutput> old;
    {
        std::lock_guard lock(m_state->mutex);
        old = m_state->takeOutputLocked();
    }
    if (old)
        old->stop();
}

void AirSoundPlayback::close()
{
    std::unique_ptr<AirSoundOutput> old;
    {
        std::unique_lock lock(m_state->mutex);
        // Set before the wait below gives up the lock; otherwise a packet arriving meanwhile could
        // begin another set-up. Do not call this from a background task, which would wait for
        // itself.
        m_state->closed = true;
        old = m_state->takeOutputLocked();
        // An output being made is thrown away once it is: wait for that, so nothing plays afterwards.
        m_state->made.wait(lock, [this] { return m_state->making == 0; });
    }
    if (old)
        old->stop();
}

bool AirSoundPlayback::hasOutput() const
{
    std::lock_guard lock(m_state->mutex);
    return bool(m_state->output);
}

bool AirSoundPlayback::settingUp() const
{
    std::lock_guard lock(m_state->mutex);
    // Stays true after the output is ready, until a stop or a stream change clears it.
    return m_state->didInitAudioPlay;
}

std::uint64_t AirSoundPlayback::packetIndex() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->packetIndex;
}

std::size_t AirSoundPlayback::queuedCount() const
{
    std::lock_guard lock(m_state->mutex);
    if (!m_state->queue)
        return 0;
    std::lock_guard queueLock(m_state->queue->mutex);
    return m_state->queue->packets.size();
}

} // namespace zv
