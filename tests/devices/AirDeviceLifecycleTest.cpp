// The mirrored-device window on a real sender's session while worker threads call the session's frame
// and sound handlers at full rate, the sound stream starts and stops, a recording runs, and the window
// closes under them: nothing of the window runs once its close has returned, its sound output is
// stopped, and the session has the receiver's own connection handler back. Also run under
// ThreadSanitizer (tests/AirPlay's second build).
#include "AirPlay/MirrorFixture.h"

#include "devices/air/AirDeviceWindowModel.h"

#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace zv::test {
namespace {

// An output that renders from a thread of its own, as the sound server does, until it is stopped.
struct ThreadOutput final : AirSoundOutput {
    ThreadOutput(AirSoundFill fill, const std::atomic<bool> &closed, std::atomic<bool> &afterClose)
        : m_closed(closed), m_afterClose(afterClose)
    {
        m_thread = std::thread([this, fill = std::move(fill)] {
            std::uint8_t buffer[1764];
            while (!m_stop.load()) {
                std::fill(std::begin(buffer), std::end(buffer), 0);
                fill(buffer, sizeof buffer);
                if (m_closed.load())
                    m_afterClose.store(true);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    ~ThreadOutput() override { stop(); }
    void stop() override
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }
    std::atomic<bool> m_stop{false};
    const std::atomic<bool> &m_closed;
    std::atomic<bool> &m_afterClose;
    std::thread m_thread;
};

struct QuietView final : AirDeviceWindowView {
    std::atomic<int> draws{0};
    void lookChanged() override {}
    void present() override {}
    void drawFrame(const std::shared_ptr<BufferObject> &) override { ++draws; }
    bool isMiniaturized() const override { return false; }
    void fitToPicture(QSize) override {}
    void setWindowsMenuTitle(const QString &) override {}
    void showFailure(const QString &, const QString &, std::function<void(int)>) override {}
    void dismissFailure() override {}
    void showMessage(const QString &) override {}
    void updateRecordTime(std::uint64_t, int) override {}
    void postUsageEvent(const QString &, const QVariantMap &) override {}
    void hideWindow() override {}
    void closeWindow() override {}
};

class AirDeviceLifecycle : public MirrorFixture {};

TEST_F(AirDeviceLifecycle, HandlersAtFullRateFromWorkerThreadsWhileTheWindowCloses)
{
    auto control = startKeyed();
    ASSERT_TRUE(control);
    const std::shared_ptr<AirDevice> device = receiver->connectClients().first();
    control->a_samplerate = 44100;
    control->a_channels = 2;
    control->a_bits = 16;
    control->a_frame_size = 480;
    QTemporaryDir dir;
    const PixelBuffer picture = PixelBuffer::allocate(64, 48, AV_PIX_FMT_BGRA);
    std::memset(picture.frame()->data[0], 0x40, std::size_t(picture.frame()->linesize[0]) * 48);
    const QByteArray pcm(1920, '\x11');

    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // The sender keeps its control connection alive (one request within 5 s of virtual time).
        ASSERT_TRUE(sender.request("OPTIONS", "*"));
        std::atomic<bool> closed{false}, renderAfterClose{false};
        auto view = std::make_unique<QuietView>();
        AirDeviceWindowModel::Options options;
        options.videoFolder = dir.path();
        options.output = [&](const AirSoundFormat &, AirSoundFill fill) -> std::unique_ptr<AirSoundOutput> {
            return std::make_unique<ThreadOutput>(std::move(fill), closed, renderAfterClose);
        };
        auto model = std::make_unique<AirDeviceWindowModel>(*view, std::move(options));
        model->load();
        model->startWithDevice(device);

        std::atomic<bool> stop{false};
        std::atomic<long> calls{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < 2; ++t)
            workers.emplace_back([&] {
                while (!stop.load()) {
                    control->videoBufferHander(*control, picture);
                    ++calls;
                }
            });
        workers.emplace_back([&] {
            while (!stop.load()) {
                control->audioHander(*control, pcm, 0.0, 1u);
                ++calls;
            }
        });
        // The main thread meanwhile: frames reach the preview, the stream starts and stops, a recording
        // begins (every other round), and the window closes in the middle of it all.
        for (int step = 0; step < 12; ++step) {
            spin(0.01);
            clock.advance(1.0 / 12);
            if (step % 4 == 0)
                control->audioConnectHander(*control, step % 8 == 0, 480, 16, 2, 44100);
            if (step == 5 && round % 2 == 0)
                model->recordAction();
        }
        ASSERT_GT(calls.load(), 0);
        EXPECT_GT(view->draws.load(), 0) << "frames reached the preview";
        model->close();
        // From here on no handler of the window is installed, none runs, and no sound is rendered.
        closed.store(true);
        EXPECT_FALSE(control->videoBufferHander);
        EXPECT_FALSE(control->audioHander);
        EXPECT_FALSE(control->audioConnectHander);
        const int drawsAtClose = view->draws.load();
        spin(0.05);
        clock.advance(0.2);
        model.reset();
        spin(0.02);
        stop.store(true);
        for (auto &w : workers)
            w.join();
        EXPECT_EQ(view->draws.load(), drawsAtClose);
        EXPECT_FALSE(renderAfterClose.load());
    }

    // The receiver's own handler is back: a new key tells the receiver's delegate again.
    delegate.events.clear();
    auto r = sender.setupSession(sessionKey, eiv, QStringLiteral("Phone"), QStringLiteral("Model1,1"));
    ASSERT_TRUE(r);
    EXPECT_EQ(delegate.events.filter(QStringLiteral("did ")).size(), 1);
}

} // namespace
} // namespace zv::test
