/*
 * Connects picture and sound sources to the preview and recording sinks. Pictures go straight from
 * the source to Core::video; sound goes from each source into the mixer, and the mix passes
 * through Core::sound, which applies the volumes and measures the power. Sources call into Core
 * through a raw pointer, so they have to be stopped before the mixer and Core go away. A run
 * number, raised at each start and each effective stop, tells current failures from stale ones.
 */
#include "platform/capture/CaptureSession.h"

#include <cmath>

#include "platform/core/Dispatch.h"
#include "platform/core/Error.h"

namespace zv {

struct CaptureSession::Core {
    std::shared_mutex sinkMutex;  // shared while delivering, unique while swapping
    std::shared_ptr<CaptureSink> preview;
    std::shared_ptr<CaptureSink> recording;
    std::function<void(const Error &)> failure;
    std::atomic<float> volumes[SoundMixer::kChannels] = {1.f, 1.f};
    std::atomic<std::uint64_t> run{0};       // bumps at each start, so a stale failure is ignored
    std::atomic<bool> failed{false};
    std::unique_ptr<SoundMixer> mixer;
    std::atomic<SoundMixer *> mixerRef{nullptr}; // what the sources' threads push into

    void video(const VideoFrame &frame)
    {
        // The lock is held while the sinks run, which makes a setter wait for calls in progress. A
        // sink must therefore not set or clear a sink from inside its callback.
        std::shared_lock lock(sinkMutex);
        if (preview)
            preview->captureVideo(frame);
        if (recording)
            recording->captureVideo(frame);
    }

    // Takes the buffer by value, so scaling the samples changes only this copy. Volumes are read
    // for each sample, and a change can take effect in the middle of a buffer.
    void sound(SoundBuffer buffer)
    {
        const int channels = buffer.channels;
        std::vector<double> sum(std::size_t(channels), 0.0);
        const std::size_t frames = buffer.frames();
        for (std::size_t i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c) {
                float &v = buffer.samples[i * std::size_t(channels) + std::size_t(c)];
                v *= c < SoundMixer::kChannels ? volumes[c].load() : 1.f;
                sum[std::size_t(c)] += double(v) * v;
            }
        buffer.channelPowerDb.resize(std::size_t(channels));
        // Power is the mean of the squared samples after the volume: a steady 0.5 gives 0.25,
        // about -6 dB. An empty buffer is handled apart because 0/0 would give NaN.
        for (int c = 0; c < channels; ++c)
            buffer.channelPowerDb[std::size_t(c)] =
                frames ? float(10 * std::log10(sum[std::size_t(c)] / double(frames))) : -INFINITY;
        std::shared_lock lock(sinkMutex);
        if (preview)
            preview->captureSound(buffer);
        if (recording)
            recording->captureSound(buffer);
    }
};

CaptureSession::CaptureSession() : m_core(std::make_shared<Core>()) {}

CaptureSession::~CaptureSession()
{
    // Needed before the members go, because the sources' callbacks hold a raw pointer to Core.
    stopRunning();
}

MaybeError CaptureSession::setVideoSource(std::unique_ptr<VideoSource> source)
{
    if (!source) {
        m_video.reset();
        return std::nullopt;
    }
    // Opened before it replaces anything: on an error the source set earlier, if there is one,
    // stays in place.
    if (MaybeError e = source->open())
        return e;
    m_video = std::move(source);
    return std::nullopt;
}

void CaptureSession::addSoundSource(std::unique_ptr<SoundSource> source)
{
    if (source)
        m_sounds.push_back(std::move(source));
}

void CaptureSession::setPreviewSink(std::shared_ptr<CaptureSink> sink)
{
    std::unique_lock lock(m_core->sinkMutex);
    m_core->preview = std::move(sink);
}

void CaptureSession::setRecordingSink(std::shared_ptr<CaptureSink> sink)
{
    std::shared_ptr<CaptureSink> old;
    std::unique_lock lock(m_core->sinkMutex);
    old = std::move(m_core->recording);
    m_core->recording = std::move(sink);
    lock.unlock();
    // old is released here, outside the lock: its destructor may finish a file.
}

void CaptureSession::setFailureHandler(std::function<void(const Error &)> handler)
{
    m_core->failure = std::move(handler);
}

void CaptureSession::startRunning(double fps)
{
    if (m_running)
        return;
    m_fps = fps;
    const std::uint64_t run = ++m_core->run;
    m_core->failed = false;
    std::weak_ptr<Core> weak = m_core;
    // Only the first failure of a run is passed on. The run is compared before the flag is set, so
    // a late failure of an old run does not use up the new run's report. It is compared again on
    // the main queue because the session may have stopped meanwhile: a failure queued in run 1 is
    // dropped once stopRunning has made it 2.
    auto onFailure = [weak, run](const Error &error) {
        auto core = weak.lock();
        if (!core || core->run != run || core->failed.exchange(true))
            return;
        Dispatch::main([weak, run, error] {
            auto c = weak.lock();
            if (c && c->run == run && c->failure)
                c->failure(error);
        });
    };
    Core *core = m_core.get();
    // A sound input that cannot be opened is left out: the picture and the other inputs are recorded.
    // The mixer is made once the usable inputs are known; sound that comes before that is not mixed.
    core->mixerRef = nullptr;
    m_soundErrors.clear();
    std::vector<std::unique_ptr<SoundSource>> usable;
    for (auto &source : m_sounds) {
        // Counts only inputs that started, so the mixer's indexes have no gaps: if the second of
        // three fails, the third becomes input 1 of 2.
        const int input = int(usable.size());
        auto push = [core, input](const SoundBuffer &b) {
            if (SoundMixer *mixer = core->mixerRef.load())
                mixer->push(input, b);
        };
        if (MaybeError e = source->start(push, onFailure)) {
            logFailure(*e);
            m_soundErrors.push_back(*e);
            continue;
        }
        usable.push_back(std::move(source));
    }
    // Sources that failed to start are destroyed here, so a later start does not try them again.
    m_sounds = std::move(usable);
    core->mixer = std::make_unique<SoundMixer>(int(m_sounds.size()), [core](const SoundBuffer &b) { core->sound(b); });
    core->mixerRef = core->mixer.get();
    if (m_video)
        m_video->start(fps, [core](const VideoFrame &f) { core->video(f); }, onFailure);
    m_running = true;
}

void CaptureSession::stopRunning()
{
    if (!m_running)
        return;
    // Raised first, so that a failure reported while the sources shut down is ignored.
    ++m_core->run;
    if (m_video)
        m_video->stop();
    for (auto &s : m_sounds)
        s->stop();
    // Only after the sources have stopped, since their push callbacks use the mixer through this
    // pointer.
    m_core->mixerRef = nullptr;
    m_core->mixer.reset();
    m_running = false;
}

void CaptureSession::setVolume(int channel, float volume)
{
    // Without sound sources the count is 0, so a volume set before the first one is added has no
    // effect.
    if (channel < 0 || channel >= soundChannelCount())
        return;
    // NaN is tested explicitly because std::max would let it through; it becomes 1, while -0.5
    // becomes 0.
    m_core->volumes[channel] = std::isnan(volume) || volume >= 1.f ? 1.f : std::max(volume, 0.f);
}

float CaptureSession::volume(int channel) const
{
    if (channel < 0 || channel >= soundChannelCount())
        return 0.f;
    return m_core->volumes[channel];
}

} // namespace zv
