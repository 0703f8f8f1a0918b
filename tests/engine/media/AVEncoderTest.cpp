// The frame encoder, checked by decoding the files it wrote.
#include "engine/AVEncoder.h"
#include "engine/H264OutputSettings.h"
#include "platform/core/Dispatch.h"
#include "platform/media/FrameScaler.h"
#include "platform/media/MediaInfo.h"
#include "platform/media/MediaReader.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/resource.h>
#include <thread>

using namespace zv;
using namespace zv::test;

namespace {

// Records what the finish handler was given. The handler captures this, so the object has to stay
// in place until the handler has run.
struct Finish {
    int calls = 0;
    bool onMain = false;
    QString path;
    MaybeError error;
    AVEncoder::FinishedHander hander()
    {
        return [this](const QString &p, const MaybeError &e) {
            // Handler and wait condition both run on the main thread, so a test that sees calls
            // above zero also sees the other fields filled in.
            ++calls;
            onMain = Dispatch::isMainThread();
            path = p;
            error = e;
        };
    }
};

// Each conversion job runs on its own thread after a random delay, so jobs end out of order.
AVEncoder::ConversionPool shuffledPool(unsigned seed)
{
    // Generator and mutex are held through shared pointers, so copies of the returned function
    // draw from one sequence under one lock.
    auto random = std::make_shared<std::mt19937>(seed);
    auto mutex = std::make_shared<std::mutex>();
    return [=](std::function<void()> job) {
        int delay;
        {
            std::lock_guard lock(*mutex);
            // Between 0 and 39 ms, enough for a later job to overtake an earlier one.
            delay = int((*random)() % 40);
        }
        // The thread is detached and owns its job, so it does not depend on the pool function
        // staying alive.
        std::thread([job = std::move(job), delay] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            job();
        }).detach();
    };
}

TEST(AVEncoder, FramesConvertedOutOfOrderAreWrittenInHandInOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("order.mp4");
    auto encoder = AVEncoder::encoderWithFilePath(path, QSizeF(320, 240), 15);
    ASSERT_TRUE(encoder);
    encoder->setConversionPool(shuffledPool(42));
    encoder->setScaleType(1);
    encoder->startSession();
    EXPECT_TRUE(encoder->isRecording());
    // Each picture carries its own index, which is read back from the decoded file, so a swapped
    // or lost frame can be named.
    for (int i = 0; i < 60; ++i)
        encoder->encodeFrameWithImage(indexImage(i, {320, 240}), MediaTime{i, 15});
    Finish finish;
    // Many conversions are still asleep at this point; finishing has to wait for them instead of
    // dropping their frames.
    encoder->finishSessionWithHander(finish.hander()); // at once after the last frame
    // If it were accepted, it would show up as a 61st frame.
    encoder->encodeFrameWithImage(indexImage(99, {320, 240}), MediaTime{60, 15}); // ignored
    ASSERT_TRUE(waitUntil([&] { return finish.calls > 0; }, 60));
    spin(0.2);
    EXPECT_EQ(finish.calls, 1);
    EXPECT_TRUE(finish.onMain);
    EXPECT_EQ(finish.path, path);
    EXPECT_FALSE(finish.error);
    EXPECT_FALSE(encoder->isRecording());

    const auto frames = decodeFrameIndices(path);
    ASSERT_EQ(frames.size(), 60u);
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(frames[size_t(i)].index, i);
        // The expected time goes through the same float and rounding steps as the encoder's,
        // because it is not exactly i / 15.
        EXPECT_NEAR(frames[size_t(i)].seconds, AVEncoder::presentationTime(float(i) / 15).seconds(), 1e-4);
        if (i) {
            EXPECT_GT(frames[size_t(i)].seconds, frames[size_t(i - 1)].seconds);
        }
    }
    auto info = probeMedia(path);
    ASSERT_TRUE(info && info->video());
    // The option is in kilobits: 320 x 240 x 15 x 0.3 is about 345600 bits a second, and the
    // integer division gives 345.
    EXPECT_EQ(x264Options(path).value("bitrate"), QString::number(averageBitRate(320, 240, 15, 0.3) / 1000));
}

TEST(AVEncoder, BufferObjectsKeepTheirOwnTimes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("buffers.mp4");
    auto encoder = AVEncoder::encoderWithFilePath(path, QSizeF(160, 120), 12);
    ASSERT_TRUE(encoder);
    encoder->startSession();
    // Frame sources hand in buffers of their own size and format (a decoder's YUV here).
    FrameScaler scaler;
    // The buffer is 64x48 while the encoder was opened for 160x120, so size and pixel format both
    // have to be converted on the way in.
    auto yuv = [&](int index) {
        return scaler.scale(PixelBuffer::fromImage(indexImage(index, {64, 48})), 64, 48, AV_PIX_FMT_YUV420P,
                            ScaleMode::Stretch);
    };
    auto first = BufferObject::objectForPixbuffer(yuv(0));
    encoder->encodeFrameWithBuffer(first, MediaTime{0, 12});
    auto second = BufferObject::objectForPixbuffer(yuv(1));
    encoder->encodeFrameWithBuffer(second, MediaTime{1, 12});
    // The same object again, before it is written, with a later time: both frames are kept.
    encoder->encodeFrameWithBuffer(second, MediaTime{3, 12});
    // The object itself shows only the latest time, 3/12 s. The encoder must therefore keep the
    // time of each hand-in apart from the object, or both frames would get 0.25.
    EXPECT_FLOAT_EQ(second->duration(), 0.25f);
    encoder->encodeFrameWithBuffer(nullptr, MediaTime{4, 12}); // ignored
    Finish finish;
    encoder->finishSessionWithHander(finish.hander());
    ASSERT_TRUE(waitUntil([&] { return finish.calls > 0; }, 60));
    EXPECT_FALSE(finish.error);
    EXPECT_FALSE(encoder->object()); // let go once the file is finished

    const auto frames = decodeFrameIndices(path);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].index, 0);
    EXPECT_EQ(frames[1].index, 1);
    EXPECT_EQ(frames[2].index, 1);
    EXPECT_NEAR(frames[0].seconds, 0.0, 1e-6);
    // 1/12 s is 25 ticks of 1/300 s, yet the frame lands on tick 26; in the same way 3/12 s is 75
    // ticks and lands on 76. The first frame stays at 0.
    EXPECT_NEAR(frames[1].seconds, 26.0 / 300, 1e-6);
    EXPECT_NEAR(frames[2].seconds, 76.0 / 300, 1e-6);
}

TEST(AVEncoder, FinishingWithoutFramesStillReportsOnce)
{
    QTemporaryDir dir;
    auto encoder = AVEncoder::encoderWithFilePath(dir.filePath("empty.mp4"), QSizeF(320, 240));
    ASSERT_TRUE(encoder);
    // These calls run on the main thread, so a frame kept and counted against the store's limit
    // could block the test right here.
    for (int i = 0; i < 100; ++i) // before the start: dropped, and never blocking the feeder
        encoder->encodeFrameWithImage(indexImage(i, {320, 240}), MediaTime{i, 30});
    encoder->startSession();
    encoder->startSession(); // a second start does nothing (and does not hang)
    Finish finish;
    encoder->finishSessionWithHander(finish.hander());
    ASSERT_TRUE(waitUntil([&] { return finish.calls > 0; }, 60));
    spin(0.2);
    EXPECT_EQ(finish.calls, 1);
    EXPECT_EQ(finish.path, dir.filePath("empty.mp4"));
    // A recording without frames counts as finished, not as failed.
    EXPECT_FALSE(finish.error);
    EXPECT_TRUE(decodeFrameIndices(dir.filePath("empty.mp4")).empty());
}

// One image, the scale type it is drawn with, and the colours expected at some points of the
// square output frame.
struct GeometryCase {
    const char *name;
    QImage image;
    int scaleType;
    // expected colour at (x, y) of the 200x200 frame
    std::vector<std::tuple<int, int, QRgb>> samples;
};

TEST(AVEncoder, ImagesAreFittedStretchedOrBlackened)
{
    QImage red(100, 50, QImage::Format_RGB888); // redrawn: not a layout taken as it is
    red.fill(Qt::red);
    QImage fastRed(100, 50, QImage::Format_ARGB32); // taken as it is, and still fitted
    fastRed.fill(Qt::red);
    // Fitted in the usual way this would be a white strip 16 pixels wide, from x = 92 to 108,
    // covering the middle. The black sample there shows that so narrow an image is not drawn at
    // all.
    QImage thin(8, 100, QImage::Format_ARGB32);
    thin.fill(Qt::white);
    const QRgb r = qRgb(255, 0, 0), k = qRgb(0, 0, 0);
    // Fitting 100x50 into 200x200 gives 200x100, placed on rows 50 to 149. So row 60 is red, and
    // rows 10 and 190 are black bars. Stretched, the same rows are red.
    const GeometryCase cases[] = {
        {"fit", red, 1, {{100, 100, r}, {100, 10, k}, {100, 190, k}, {100, 60, r}}},
        {"stretch", red, 0, {{100, 100, r}, {100, 10, r}, {100, 190, r}}},
        {"fast_path_fit", fastRed, 1, {{100, 100, r}, {100, 10, k}, {100, 190, k}}},
        {"thin_is_black", thin, 1, {{4, 50, k}, {100, 100, k}}},
        {"null_is_black", QImage(), 0, {{100, 100, k}}},
    };
    for (const GeometryCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("g.mp4");
        auto encoder = AVEncoder::encoderWithFilePath(path, QSizeF(200, 200), 10);
        ASSERT_TRUE(encoder);
        encoder->setScaleType(c.scaleType);
        encoder->startSession();
        encoder->encodeFrameWithImage(c.image, MediaTime{0, 10});
        Finish finish;
        encoder->finishSessionWithHander(finish.hander());
        ASSERT_TRUE(waitUntil([&] { return finish.calls > 0; }, 60));
        auto reader = MediaReader::open(path, MediaReader::Kind::Video);
        ASSERT_TRUE(reader);
        PixelBuffer frame;
        double t;
        ASSERT_EQ(reader->readVideo(frame, t), MediaReader::Result::Frame);
        const QImage image = frame.toImage();
        ASSERT_EQ(image.size(), QSize(200, 200));
        for (auto [x, y, colour] : c.samples) {
            const QRgb got = image.pixel(x, y);
            // The colours have been through YUV and lossy compression, so a wide margin is
            // allowed; it is still far smaller than the distance between red, white and black.
            EXPECT_NEAR(qRed(got), qRed(colour), 40) << x << "," << y;
            EXPECT_NEAR(qGreen(got), qGreen(colour), 40) << x << "," << y;
        }
    }
}

TEST(AVEncoder, OutputNumbers)
{
    struct Rate {
        double w, h, fps, factor;
        std::int64_t expected;
    };
    // The rate is width x height x fps x factor, cut to a whole number. For the first row the
    // exact product is 7464960, but in floating point it falls just short and is cut to 7464959,
    // so rounding instead of cutting would change it.
    for (const Rate &c : {Rate{1920, 1080, 12, 0.3, 7464959}, Rate{1620, 1080, 15, 0.3, 7873200},
                          Rate{1920, 1080, 30, 0.3, 18662400}, Rate{1920, 1080, 25, 0.3, 15552000},
                          Rate{4096, 2160, 25, 0.3, 66355200}, Rate{1280, 720, 30, 0.3, 8294400},
                          Rate{1920, 1080, 30, 0.05, 3110400}, Rate{1920, 1080, 30, 0.02, 1244160}})
        EXPECT_EQ(averageBitRate(c.w, c.h, c.fps, c.factor), c.expected) << c.w << "x" << c.h << "@" << c.fps;
    // The interval counts frames: at 30 fps a recording gets a key frame at least once a second,
    // an export once in ten seconds.
    EXPECT_EQ(recordingVideoSettings(1920, 1080, 30).keyFrameInterval, 30);
    EXPECT_EQ(exportVideoSettings(1920, 1080, 30, 1).keyFrameInterval, 300);

    struct Pts {
        MediaTime time;
        std::int64_t value;
    };
    // Times are in ticks of 1/300 s. 1/12 s is 25 ticks and gives 26, 3/12 s is 75 and gives 76,
    // while 0 and 1 tick stay as they are.
    for (const Pts &c : {Pts{{1, 12}, 26}, Pts{{3, 12}, 76}, Pts{{0, 12}, 0}, Pts{{1, 300}, 1}})
        EXPECT_EQ(AVEncoder::presentationTime(c.time.secondsFloat()).value, c.value) << c.time.value;

    // The default rate drops as the frame grows: 20, then 15, then 11 for the largest. For the two
    // smaller sizes the flag makes no difference.
    EXPECT_EQ(AVEncoder::defaultFPSForVideoSize(QSizeF(1000, 800), false), 20u);
    EXPECT_EQ(AVEncoder::defaultFPSForVideoSize(QSizeF(1920, 1080), false), 15u);
    EXPECT_EQ(AVEncoder::defaultFPSForVideoSize(QSizeF(1000, 800), true), 20u);
    EXPECT_EQ(AVEncoder::defaultFPSForVideoSize(QSizeF(1920, 1080), true), 15u);
    EXPECT_EQ(AVEncoder::defaultFPSForVideoSize(QSizeF(3840, 2160), true), 11u);

    // The 32-bit layouts can be taken as they are; the 24-bit one has to be redrawn first.
    EXPECT_TRUE(AVEncoder::enableEncodeAccelerationForImage(QImage(4, 4, QImage::Format_RGB32)));
    EXPECT_TRUE(AVEncoder::enableEncodeAccelerationForImage(QImage(4, 4, QImage::Format_ARGB32_Premultiplied)));
    EXPECT_FALSE(AVEncoder::enableEncodeAccelerationForImage(QImage(4, 4, QImage::Format_RGB888)));
    EXPECT_FALSE(AVEncoder::supportHardwareAcceleratedVideoEncoder());
}

TEST(AVEncoder, FrameStoreIsBoundedWhenTheEncoderFallsBehind)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bounded.mp4");
    // 720p: each frame holds its 3.7 MB image and the 1.4 MB it is converted into.
    const QSize size(1280, 720);
    // 1280 x 720 is 921600 pixels: 3686400 bytes at four each plus 1382400 at one and a half,
    // 5068800 in all.
    const std::size_t frameBytes = std::size_t(size.width() * size.height()) * 4 + std::size_t(size.width() * size.height()) * 3 / 2;
    // Rounded down, since a frame that would go over the limit has to wait.
    const int bound = int(AVEncoder::maxPendingBytes() / frameBytes);
    auto encoder = AVEncoder::encoderWithFilePath(path, QSizeF(size), 30);
    ASSERT_TRUE(encoder);
    // Conversions are held back until the test lets them go.
    std::mutex mutex;
    std::vector<std::function<void()>> held;
    encoder->setConversionPool([&](std::function<void()> job) {
        std::lock_guard lock(mutex);
        held.push_back(std::move(job));
    });
    encoder->startSession();
    std::atomic<int> handedIn{0};
    // Handing in a frame blocks when the store is full, so it needs its own thread; the main
    // thread has to stay free to check and to let conversions go.
    std::thread feeder([&] {
        for (int i = 0; i < 2 * bound; ++i) {
            encoder->encodeFrameWithImage(indexImage(i, size), MediaTime{i, 30});
            ++handedIn;
        }
    });
    ASSERT_TRUE(waitUntil([&] { return handedIn.load() >= bound; }, 30));
    spin(0.3);
    // The next call is stuck inside the encoder, so its increment has not happened and the count
    // stands exactly at the bound.
    EXPECT_EQ(handedIn.load(), bound); // the feeder waits
    EXPECT_EQ(encoder->pendingFrames(), std::uint64_t(bound));
    EXPECT_LE(encoder->pendingBytes(), AVEncoder::maxPendingBytes());
    // Let conversions run as they come; the feeder gets through all of them.
    std::atomic<bool> done{false};
    std::thread releaser([&] {
        while (!done) {
            std::vector<std::function<void()>> jobs;
            {
                std::lock_guard lock(mutex);
                // The list is swapped out under the lock and the jobs run without it, so new
                // conversions can be handed over in the meantime.
                jobs.swap(held);
            }
            for (auto &job : jobs)
                job();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Returns only after twice the bound has been accepted, which needs the releaser to keep
    // freeing room.
    feeder.join();
    Finish finish;
    encoder->finishSessionWithHander(finish.hander());
    ASSERT_TRUE(waitUntil([&] { return finish.calls > 0; }, 60));
    // Set only after the finish report, because the last frames still need their conversions run.
    done = true;
    releaser.join();
    EXPECT_FALSE(finish.error);
    // No frame was lost while the feeder had to wait.
    EXPECT_EQ(decodeFrameIndices(path).size(), std::size_t(2 * bound));
    EXPECT_EQ(encoder->pendingBytes(), 0u);
}

TEST(AVEncoder, WriterFailuresReachTheFinishHandler)
{
    QTemporaryDir dir;
    QFile plain(dir.filePath("file"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // A plain file stands where a folder is needed, so the output can't be created and no encoder
    // is returned.
    EXPECT_FALSE(AVEncoder::encoderWithFilePath(dir.filePath("file/x.mp4"), QSizeF(320, 240)));

    // The disk fills up mid-way (a file-size limit stands in for it): the drain stops, the feeder is
    // not held up, and the handler gets the error.
    const QString path = dir.filePath("full.mp4");
    auto encoder = AVEncoder::encoderWithFilePath(path, QSizeF(320, 240), 30);
    ASSERT_TRUE(encoder);
    encoder->startSession();
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Going over the limit raises this signal, which ends the process by default. Ignored, the
    // write fails with an error instead.
    signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, to 307200 bytes, so the old value can be put back without
    // special rights.
    small.rlim_cur = 300 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    QImage grain(320, 240, QImage::Format_RGB32);
    for (int i = 0; i < 600; ++i) {
        // The pattern changes with each frame and compresses badly, so the output grows past the
        // limit. QImage is implicitly shared, so drawing here does not touch a copy still waiting
        // in the encoder.
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                grain.setPixel(x, y, qRgb((x * y + i * 7919) % 251, (x + i) % 256, (y * 31) % 256));
        encoder->encodeFrameWithImage(grain, MediaTime{i, 30});
    }
    Finish finish;
    encoder->finishSessionWithHander(finish.hander());
    // The outcome is stored first so that the limit is lifted before the assertion; an early
    // return would otherwise leave it in force for later tests.
    const bool reported = waitUntil([&] { return finish.calls > 0; }, 120);
    setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_TRUE(reported);
    EXPECT_EQ(finish.calls, 1);
    EXPECT_TRUE(finish.error);
    EXPECT_FALSE(encoder->isRecording());
    // What was written before the disk filled up still plays.
    EXPECT_GT(decodeFrameIndices(path).size(), 0u);
}

} // namespace
