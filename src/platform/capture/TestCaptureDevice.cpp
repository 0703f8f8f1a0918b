/*
 * Simulates a capture device whose sources each run a thread that produces coloured frames or a
 * sine tone on a fixed schedule. install() gives the registry factories that hold the device
 * weakly, while each source they make holds it strongly. A started source creates a Running, the
 * switch shared by its thread, its stop() and the device, which tracks it through a weak pointer.
 * Stopping ends the thread silently and joins it; losing the device makes the thread report
 * kCaptureDeviceLost once and return, and the join is left to the source's stop().
 */
#include "platform/capture/TestCaptureDevice.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <thread>

#include "platform/capture/DeviceRegistry.h"

namespace zv {

// A running source's thread and its stop/lose switch.
struct TestCaptureDevice::Running {
    std::mutex mutex;
    std::condition_variable cv;
    bool stopping = false;
    bool lost = false;
    std::thread thread;

    // The flag is set under the mutex so that the thread cannot miss it between checking the flags
    // and going to sleep. The join means that no handler runs any more on return, so this must not
    // be called from the source's own thread.
    void finish()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        cv.notify_all();
        if (thread.joinable())
            thread.join();
    }
    // Sleeps until the deadline; false when the source should end (stopped or lost).
    template <class T> bool waitUntil(T deadline, bool *wasLost)
    {
        std::unique_lock lock(mutex);
        // The flags are checked before sleeping, so a deadline already past returns at once but
        // still notices a stop or loss.
        cv.wait_until(lock, deadline, [this] { return stopping || lost; });
        *wasLost = lost && !stopping;
        return !stopping && !lost;
    }
};

// Being the friend that TestCaptureDevice names, this struct lets both nested sources reach the
// device's private options and track().
struct TestSources {
    class Video final : public VideoSource {
    public:
        Video(std::shared_ptr<TestCaptureDevice> owner) : m_owner(std::move(owner)) {}
        ~Video() override { stop(); }
        MaybeError open() override
        {
            if (const int code = m_owner->m_options.openError)
                return captureError(code, QStringLiteral("%1 cannot be opened").arg(m_owner->m_options.uniqueID));
            return std::nullopt;
        }
        QSize frameSize() const override { return m_owner->m_options.size; }
        void start(double, VideoHandler onFrame, FailureHandler onFailure) override
        {
            // Ends an earlier run first; replacing a Running whose thread is still joinable would
            // terminate the program.
            stop();
            m_run = std::make_shared<TestCaptureDevice::Running>();
            m_owner->track(m_run);
            // The rate asked of start() is ignored in favour of the device's own, which must be
            // above 0 because the period is its reciprocal.
            const double fps = m_owner->m_options.fps;
            const QSize size = m_owner->m_options.size;
            const QString id = m_owner->m_options.uniqueID;
            // The thread can use a plain pointer because stop(), which the destructor also calls,
            // joins it before m_run is let go. The handlers are copied, so they outlive the call
            // to start().
            m_run->thread = std::thread([run = m_run.get(), fps, size, id, onFrame, onFailure] {
                using clock = std::chrono::steady_clock;
                const auto begin = clock::now();
                const auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1 / fps));
                for (long n = 0;; ++n) {
                    bool lost = false;
                    // Deadlines count from the beginning and not from the previous frame, so a
                    // slow handler causes no lasting drift: late frames follow without a wait
                    // until the schedule is met. At 30 fps frame 0 is due at once and frame 3
                    // after about 100 ms.
                    if (!run->waitUntil(begin + period * n, &lost)) {
                        if (lost)
                            onFailure(captureError(kCaptureDeviceLost, QStringLiteral("%1 was disconnected").arg(id)));
                        return;
                    }
                    QImage image(size, QImage::Format_RGB32);
                    image.fill(TestCaptureDevice::colorForFrame(n));
                    onFrame(VideoFrame{PixelBuffer::fromImage(image), captureNow()});
                }
            });
        }
        void stop() override
        {
            if (m_run)
                m_run->finish();
            m_run.reset();
        }

    private:
        std::shared_ptr<TestCaptureDevice> m_owner;
        std::shared_ptr<TestCaptureDevice::Running> m_run;
    };

    class Sound final : public SoundSource {
    public:
        Sound(std::shared_ptr<TestCaptureDevice> owner) : m_owner(std::move(owner)) {}
        ~Sound() override { stop(); }
        QString name() const override { return m_owner->m_options.name; }
        MaybeError start(SoundHandler onSound, FailureHandler onFailure) override
        {
            stop();
            m_run = std::make_shared<TestCaptureDevice::Running>();
            m_owner->track(m_run);
            const QString id = m_owner->m_options.uniqueID;
            m_run->thread = std::thread([run = m_run.get(), id, onSound, onFailure] {
                using clock = std::chrono::steady_clock;
                constexpr int kRate = 48000, kFrames = 960;  // 20 ms pieces
                const auto begin = clock::now();
                const double t0 = captureNow();
                for (long piece = 1;; ++piece) {
                    bool lost = false;
                    // A piece is due when its last sample would have been recorded, which is why
                    // counting starts at 1: piece 1 comes after 20 ms, piece 3 after 60 ms.
                    const auto due = begin + std::chrono::duration_cast<clock::duration>(
                                                 std::chrono::duration<double>(double(piece * kFrames) / kRate));
                    if (!run->waitUntil(due, &lost)) {
                        if (lost)
                            onFailure(captureError(kCaptureDeviceLost, QStringLiteral("%1 was disconnected").arg(id)));
                        return;
                    }
                    SoundBuffer b;
                    b.channels = 2;
                    b.sampleRate = kRate;
                    // The time stamp is that of the piece's first sample, not of its delivery:
                    // piece 3 starts at sample 1920 and is stamped t0 + 0.04 s.
                    const long first = (piece - 1) * kFrames;
                    b.time = t0 + double(first) / kRate;
                    b.samples.resize(std::size_t(kFrames) * 2);
                    for (int i = 0; i < kFrames; ++i) {
                        // The phase follows the sample index since the start, so the sine runs on
                        // without a jump from one piece to the next.
                        const float v = TestCaptureDevice::kToneAmplitude *
                                        float(std::sin(2 * M_PI * TestCaptureDevice::kToneHz * double(first + i) / kRate));
                        b.samples[std::size_t(i) * 2] = v;
                        b.samples[std::size_t(i) * 2 + 1] = v;
                    }
                    onSound(b);
                }
            });
            return std::nullopt;
        }
        void stop() override
        {
            if (m_run)
                m_run->finish();
            m_run.reset();
        }

    private:
        std::shared_ptr<TestCaptureDevice> m_owner;
        std::shared_ptr<TestCaptureDevice::Running> m_run;
    };
};

TestCaptureDevice::TestCaptureDevice(const Options &options) : m_options(options)
{
    m_descriptor.uniqueID = options.uniqueID;
    m_descriptor.localizedName = options.name;
    // A muxed device is neither a picture nor a sound device of its own: it is listed as muxed only.
    m_descriptor.hasVideo = !options.muxed;
    m_descriptor.hasAudio = options.withSound && !options.muxed;
    m_descriptor.muxed = options.muxed;
    m_descriptor.transportType = options.transportType;
    m_descriptor.connected = options.connected;
    m_descriptor.activeFormatSize = options.size;
    m_descriptor.formatSizes = {options.size};
}

TestCaptureDevice::~TestCaptureDevice() = default;

// The registry's factories do not keep the device alive: the caller must hold the returned
// pointer, and once the device is gone they return null.
std::shared_ptr<TestCaptureDevice> TestCaptureDevice::install(const Options &options)
{
    std::shared_ptr<TestCaptureDevice> device(new TestCaptureDevice(options));
    std::weak_ptr<TestCaptureDevice> weak = device;
    CaptureDeviceBackend backend;
    // The size asked for is ignored; frames have the size given in the options.
    backend.makeVideo = [weak](QSize) -> std::unique_ptr<VideoSource> {
        auto d = weak.lock();
        return d ? std::make_unique<TestSources::Video>(d) : nullptr;
    };
    // A muxed device gets a sound source even when withSound is false.
    if (options.withSound || options.muxed)
        backend.makeSound = [weak]() -> std::unique_ptr<SoundSource> {
            auto d = weak.lock();
            return d ? std::make_unique<TestSources::Sound>(d) : nullptr;
        };
    DeviceRegistry::shared().add(device->m_descriptor, std::move(backend));
    return device;
}

// Held weakly, so a source that was stopped frees its Running at once and lose() passes over it.
void TestCaptureDevice::track(const std::shared_ptr<Running> &run)
{
    std::lock_guard lock(m_mutex);
    m_running.push_back(run);
}

void TestCaptureDevice::connect()
{
    m_descriptor.connected = true;
    DeviceRegistry::shared().setConnected(m_options.uniqueID, true);
}

// Collects the live runs under the device's mutex and signals them after releasing it, so the two
// kinds of mutex are never held together. It does not wait: onFailure may still be about to run
// when this returns.
void TestCaptureDevice::lose()
{
    std::vector<std::shared_ptr<Running>> running;
    {
        std::lock_guard lock(m_mutex);
        for (auto &w : m_running)
            if (auto r = w.lock())
                running.push_back(r);
        m_running.clear();
    }
    for (auto &r : running) {
        {
            std::lock_guard lock(r->mutex);
            r->lost = true;
        }
        r->cv.notify_all();
    }
}

void TestCaptureDevice::disconnect()
{
    m_descriptor.connected = false;
    // The registry is told before the sources are ended, so it already has the new state when
    // onFailure arrives.
    DeviceRegistry::shared().setConnected(m_options.uniqueID, false);
    lose();
}

void TestCaptureDevice::uninstall()
{
    lose();
    DeviceRegistry::shared().remove(m_options.uniqueID);
}

std::optional<TestCaptureDevice::Options> TestCaptureDevice::optionsForEntry(const QString &entry)
{
    const QString kind = entry.section(QLatin1Char(':'), 0, 0).trimmed();
    // Takes everything after the first colon: "cable:390x844" gives "390x844", while "camera" and
    // "camera:" give an empty string and keep the default size.
    const QString size = entry.section(QLatin1Char(':'), 1);
    Options o;
    if (kind == QStringLiteral("camera")) {
        // the defaults
    } else if (kind == QStringLiteral("cable")) {
        o.uniqueID = QStringLiteral("zv-test-cable");
        o.name = QStringLiteral("Zorvane Test Phone");
        o.muxed = true;
        o.withSound = true;
        o.size = QSize(390, 844);
    } else {
        return std::nullopt;
    }
    if (!size.isEmpty()) {
        bool wOk = false, hOk = false;
        const int w = size.section(QLatin1Char('x'), 0, 0).toInt(&wOk);
        // Without an "x" the height is empty and fails to parse, so "640" is refused. The test on
        // (w | h) refuses a size when either side is odd, such as 391x844.
        const int h = size.section(QLatin1Char('x'), 1).toInt(&hOk);
        // Even sizes the encoder takes, and no larger than a 4K picture.
        if (!wOk || !hOk || w < 16 || h < 16 || w > 4096 || h > 4096 || (w | h) & 1)
            return std::nullopt;
        o.size = QSize(w, h);
    }
    return o;
}

void TestCaptureDevice::installFromEnvironment()
{
    // Holds the only lasting strong references, without which the weak factories would find no
    // device.
    static std::vector<std::shared_ptr<TestCaptureDevice>> installed;
    const QString list = qEnvironmentVariable("ZV_TEST_CAPTURE_DEVICES");
    for (const QString &entry : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (auto o = optionsForEntry(entry))
            installed.push_back(install(*o));
        else
            logFailure("ZV_TEST_CAPTURE_DEVICES", 0, QStringLiteral("unknown entry \"%1\"").arg(entry));
    }
}

QColor TestCaptureDevice::colorForFrame(long n)
{
    static const QColor palette[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(255, 255, 0)};
    // The colours repeat every four frames, so frame 5 is green like frame 1; n must not be
    // negative.
    return palette[n % 4];
}

} // namespace zv
