// Picture and sound in step, as a viewer of the file would judge it: a window flashes white the moment a
// beep is heard (the beep's stream tells when its first sample leaves the output), and in the recorded
// file each flash and its beep start within 50 ms of each other, with the system sound routed through
// the program's own devices and without, also after a pause and resume. Measured from the decoded file.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <map>

#include "SoundRecording.h"
#include "TonePlayer.h"
#include "engine/ScreenRecorder.h"
#include "platform/capture/CaptureTypes.h"
#include "platform/capture/DeviceRegistry.h"
#include "platform/media/MediaReader.h"
#include "platform/sound/AudioSystem.h"
#include "platform/sound/PulseNames.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"

using namespace zv;

namespace {

// Times at which the picture turns bright (centre pixel) after being dark.
std::vector<double> flashOnsets(const QString &path)
{
    std::vector<double> out;
    auto reader = MediaReader::open(path, MediaReader::Kind::Video);
    if (!reader)
        return out;
    PixelBuffer frame;
    double t;
    bool bright = false;
    while (reader->readVideo(frame, t) == MediaReader::Result::Frame) {
        const QImage image = frame.toImage();
        const bool now = qGray(image.pixel(image.width() / 2, image.height() / 2)) > 128;
        if (now && !bright)
            out.push_back(t);
        bright = now;
    }
    return out;
}

// Times at which the sound rises from silence: the first loud sample (over 0.1) of a run of 5 ms
// windows that stays loud for 15 ms after at least 150 ms of quiet; each sample timed by its decoded
// block's own presentation time.
std::vector<double> toneOnsets(const QString &path)
{
    std::vector<double> out;
    // Decoded here with libavcodec frame by frame, each frame timed by its own presentation time (the
    // decoder drops the encoder's priming samples and moves the times accordingly).
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return out;
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const AVStream *stream = index >= 0 ? format->streams[index] : nullptr;
    const AVCodec *codec = stream ? avcodec_find_decoder(stream->codecpar->codec_id) : nullptr;
    AVCodecContext *ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!ctx || avcodec_parameters_to_context(ctx, stream->codecpar) < 0 || avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        avformat_close_input(&format);
        return out;
    }
    const double window = 0.005;
    struct Window {
        double firstLoud = -1;
        float peak = 0;
    };
    std::map<long, Window> windows;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    auto take = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            const double start = double(frame->best_effort_timestamp) * av_q2d(stream->time_base);
            const float *left = reinterpret_cast<const float *>(frame->extended_data[0]);  // planar float
            for (int i = 0; i < frame->nb_samples; ++i) {
                const double t = start + double(i) / frame->sample_rate;
                const float v = std::abs(left[i]);
                Window &w = windows[long(std::floor(t / window))];
                w.peak = std::max(w.peak, v);
                if (v > 0.1f && (w.firstLoud < 0 || t < w.firstLoud))
                    w.firstLoud = t;
            }
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(ctx, packet) == 0)
            take();
        av_packet_unref(packet);
    }
    avcodec_send_packet(ctx, nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    avformat_close_input(&format);
    auto loud = [&](long k) { auto it = windows.find(k); return it != windows.end() && it->second.peak > 0.1f; };
    for (const auto &[k, w] : windows) {
        if (!loud(k) || !loud(k + 1) || !loud(k + 2) || !loud(k + 3))
            continue;
        bool quietBefore = true;
        for (long j = k - 30; j < k && quietBefore; ++j)
            quietBefore = !loud(j);
        if (quietBefore)
            out.push_back(w.firstLoud);
    }
    return out;
}

constexpr double kCombineSettleSeconds = 12.0;

struct SyncRow {
    const char *name;
    bool routed;     // the program routes the system sound (its multi-output is the default output)
    QString record;  // the input recorded with the screen
    QString play;    // where the beep plays; empty: the default output
};

void PrintTo(const SyncRow &r, std::ostream *os) { *os << r.name; }

class SoundSync : public ::testing::TestWithParam<SyncRow> {};

} // namespace

TEST_P(SoundSync, AFlashAndTheBeepHeardWithItStayTogetherInTheFile)
{
    const SyncRow row = GetParam();
    ASSERT_TRUE(AudioSystem::shared().isAvailable());
    test::Routed routing(row.routed);
    ASSERT_TRUE(routing.ok());

    test::QuadrantWindow flash(QRect(400, 300, 200, 200), Qt::black);
    test::TonePlayer tone;
    ASSERT_TRUE(tone.start(row.play));
    // Both servers' multi-output (combine sink) take some seconds after a stream starts on it to bring
    // their outputs in step with each other; the file is judged once they have.
    test::spin(row.routed ? kCombineSettleSeconds : 1.0);
    QTemporaryDir dir;
    ScreenRecorder recorder;
    recorder.setDefaultSavePath(dir.path());
    bool ready = false;
    const CaptureDevice input = DeviceRegistry::soundDevice(row.record);
    // The window at (400, 300) y-down on ZV-1 is y-up 1080 - 300 - 200 = 580.
    ASSERT_TRUE(recorder.startSessionWithDisplayID(0, input, QRectF(400, 580, 200, 200), false, [&](bool ok) { ready = ok; }));
    ASSERT_TRUE(ready);
    ASSERT_EQ(recorder.audioChannelCount(), 2u);
    int calls = 0;
    QString video;
    MaybeError error;
    ASSERT_TRUE(recorder.startRecordScreenWithComplention([&](const QString &v, const QString &, const MaybeError &e) {
        ++calls;
        video = v;
        error = e;
    }));
    // The beep first; the window flashes when the beep's stream says it is heard.
    std::vector<double> flashedAt; // capture clock
    auto blink = [&] {
        const double before = tone.lastOnset();
        tone.setOn(true);
        QElapsedTimer waited;
        waited.start();
        while (tone.lastOnset() == before && waited.elapsed() < 3000)
            QThread::usleep(200);
        const double heard = tone.lastOnset();
        while (captureNow() < heard && waited.elapsed() < 3000)
            QThread::usleep(200);
        flash.setSolid(Qt::white);
        flashedAt.push_back(captureNow());
        test::spin(0.4);
        flash.setSolid(Qt::black);
        tone.setOn(false);
    };
    // The first beep comes once the sound server's timing of the new streams has settled.
    test::spin(1.5);
    blink();
    test::spin(0.5);
    const double pausedAt = captureNow();
    recorder.pauseRecording();
    test::spin(0.7);
    recorder.resumeRecording();
    const double paused = captureNow() - pausedAt;
    test::spin(0.5);
    blink();
    test::spin(0.5);
    recorder.stopRecording();
    ASSERT_TRUE(test::waitUntil([&] { return calls > 0; }, 30));
    ASSERT_FALSE(error) << error->toString().toStdString();

    const auto flashes = flashOnsets(video);
    const auto tones = toneOnsets(video);
    auto list = [](const std::vector<double> &v) {
        QString s;
        for (double x : v)
            s += QString::number(x) + QLatin1Char(' ');
        return s.toStdString();
    };
    SCOPED_TRACE("flashes " + list(flashes) + "tones " + list(tones));
    ASSERT_EQ(flashes.size(), 2u);
    ASSERT_EQ(tones.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_LE(std::abs(tones[i] - flashes[i]), 0.05) << "flash " << flashes[i] << " beep " << tones[i];
    // The pause is gone from both: the second flash follows the first by the recorded time between them.
    ASSERT_EQ(flashedAt.size(), 2u);
    EXPECT_NEAR(flashes[1] - flashes[0], flashedAt[1] - flashedAt[0] - paused, 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, SoundSync,
    ::testing::Values(SyncRow{"MicrophoneWithoutRouting", false, "zv_mic", "zv_mic_feed"},
                      SyncRow{"AnOutputsMonitorWithoutRouting", false, "zv_speakers.monitor", "zv_speakers"},
                      SyncRow{"SystemSoundRouted", true, monitorUIDForOutput(kZorvaneLoopbackUID), QString()},
                      SyncRow{"SystemSoundAndMicrophoneRouted", true, AutoAudioCenter::kAggregateUID, QString()}),
    [](const auto &info) { return std::string(info.param.name); });
