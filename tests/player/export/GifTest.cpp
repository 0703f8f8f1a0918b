/*
 * Checks GIF making from its rules up to whole exports. The rule tests compare size lists, frame
 * times and estimate texts with worked values; the grabber tests fetch movie frames by time and
 * check their index, size or colours; the writer and export tests produce a file and read it back
 * with readGif. Clips with a readable index in each picture show which source frame a decoded
 * picture came from. Grabbing and exporting finish through callbacks, so those tests wait with
 * waitUntil before they look at results.
 */
#include "GifCheck.h"

#include "player/gif/GifConversion.h"
#include "player/gif/GifEstimate.h"
#include "player/gif/GifExport.h"
#include "player/gif/GifSizes.h"
#include "player/gif/VideoDecoder.h"
#include "platform/media/LibAv.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cmath>
#include <iostream>
#include <mutex>

using namespace zv;

namespace {

QStringList sizes(const QString &joined) { return joined.split(' '); }

// A clip of solid colours, each held for three frames, written losslessly as limited-range YUV with the
// given matrix and tagged with it (BT.709) or untagged (BT.601, the reading of untagged YUV).
void writeSolidClip(const QString &path, const std::vector<QRgb> &colours, bool bt709)
{
    using namespace zv::media;
    const double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114;
    AVFormatContext *out = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&out, nullptr, "mp4", QFile::encodeName(path).constData()), 0);
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    ASSERT_TRUE(codec);
    CodecPtr enc(avcodec_alloc_context3(codec));
    enc->width = enc->height = 64;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->time_base = {1, 30};
    enc->color_range = AVCOL_RANGE_MPEG;
    enc->colorspace = bt709 ? AVCOL_SPC_BT709 : AVCOL_SPC_UNSPECIFIED;
    enc->color_primaries = bt709 ? AVCOL_PRI_BT709 : AVCOL_PRI_UNSPECIFIED;
    enc->color_trc = bt709 ? AVCOL_TRC_BT709 : AVCOL_TRC_UNSPECIFIED;
    // MP4 keeps the codec headers in the file's header rather than in the stream, so the encoder
    // must be told before it opens.
    if (out->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // With qp 0 x264 codes without loss, so errors in the read-back colours come from rounding and
    // the reader's conversion.
    av_opt_set(enc->priv_data, "qp", "0", 0);
    av_opt_set(enc->priv_data, "preset", "ultrafast", 0);
    ASSERT_GE(avcodec_open2(enc.get(), codec, nullptr), 0);
    AVStream *stream = avformat_new_stream(out, nullptr);
    // Copied after opening, because opening the encoder fills in the extradata the muxer needs.
    avcodec_parameters_from_context(stream->codecpar, enc.get());
    stream->time_base = enc->time_base;
    ASSERT_GE(avio_open(&out->pb, QFile::encodeName(path).constData(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(out, nullptr), 0);
    PacketPtr packet(av_packet_alloc());
    auto drain = [&] {
        while (avcodec_receive_packet(enc.get(), packet.get()) == 0) {
            // Writing the header may replace the stream's time base, so packets are converted from
            // the encoder's 1/30 s ticks to whatever the stream now uses.
            av_packet_rescale_ts(packet.get(), enc->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(out, packet.get());
        }
    };
    int pts = 0;
    for (const QRgb colour : colours) {
        const double r = qRed(colour) / 255.0, g = qGreen(colour) / 255.0, b = qBlue(colour) / 255.0;
        // Pure red in BT.709 has y = 0.2126, which gives Y 63, Cb 102 and Cr 240; in BT.601 y =
        // 0.299 gives 81, 90 and 240. A reader with the wrong matrix therefore sees another
        // colour.
        const double y = kr * r + (1 - kr - kb) * g + kb * b;
        const auto level = [](double v) { return uint8_t(std::clamp(std::lround(v), 0l, 255l)); };
        const uint8_t Y = level(16 + 219 * y), Cb = level(128 + 224 * (b - y) / (2 * (1 - kb))),
                      Cr = level(128 + 224 * (r - y) / (2 * (1 - kr)));
        for (int repeat = 0; repeat < 3; ++repeat) {
            // The encoder may still hold a reference to the frame sent before, so each repeat
            // fills a new one.
            FramePtr frame(av_frame_alloc());
            frame->format = AV_PIX_FMT_YUV420P;
            frame->width = frame->height = 64;
            ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
            for (int row = 0; row < 64; ++row)
                std::memset(frame->data[0] + row * frame->linesize[0], Y, 64);
            // Chroma is halved both ways in 4:2:0, so these planes are 32 by 32. Rows are stepped
            // by linesize, which may be wider than the picture.
            for (int row = 0; row < 32; ++row) {
                std::memset(frame->data[1] + row * frame->linesize[1], Cb, 32);
                std::memset(frame->data[2] + row * frame->linesize[2], Cr, 32);
            }
            frame->pts = pts++;
            ASSERT_GE(avcodec_send_frame(enc.get(), frame.get()), 0);
            drain();
        }
    }
    // A null frame makes the encoder give up its delayed packets; these must be written before the
    // trailer closes the file.
    avcodec_send_frame(enc.get(), nullptr);
    drain();
    av_write_trailer(out);
    avio_closep(&out->pb);
    avformat_free_context(out);
}

// A rung appears when it is strictly below the shorter side, so 1280x720 has no 720 entry. The
// longer side is the scaled length rounded, plus 1: 1920 * 720 / 1080 = 1280 is listed as 1281,
// and 853.3 as 854.
TEST(GifRules, SizeListFollowsTheLadderBelowTheShorterSide)
{
    const struct { QSize video; QString items; } cases[] = {
        {{1920, 1080}, QString::fromUtf8("1281×720 1139×640 854×480 570×320 428×240 285×160 143×80")},
        {{1080, 1920}, QString::fromUtf8("720×1281 640×1139 480×854 320×570 240×428 160×285 80×143")},
        {{640, 640}, QString::fromUtf8("480×481 320×321 240×241 160×161 80×81")},
        {{1280, 720}, QString::fromUtf8("1139×640 854×480 570×320 428×240 285×160 143×80")},
    };
    for (const auto &c : cases) {
        const QStringList expected = QStringList{"Original Size"} + sizes(c.items) + QStringList{"Custom"};
        EXPECT_EQ(gif::itemsForVideoSize(c.video), expected) << c.video.width() << "x" << c.video.height();
    }
    EXPECT_EQ(gif::itemsForVideoSize({}), (QStringList{"Original Size", "Custom"}));
    EXPECT_EQ(gif::chosenSize(QString::fromUtf8("854×480"), {}, {1920, 1080}), QSize(854, 480));
    EXPECT_EQ(gif::chosenSize("Original Size", {}, {1920, 1080}), QSize(1920, 1080));
    EXPECT_EQ(gif::chosenSize("Custom", {300, 169}, {1920, 1080}), QSize(300, 169));
}

TEST(GifRules, FrameTimesAndEstimates)
{
    // Times run at 11 a second from 0 while they do not pass the end: 10 s gives steps 0 to 110,
    // which is 111 frames, and 2.95 s holds 32.45 steps, so 33 frames with the last at 32/11.
    const auto ten = gif::frameTimes(10.0f);
    ASSERT_EQ(ten.size(), 111u);
    EXPECT_DOUBLE_EQ(ten[1], 1.0 / 11);
    EXPECT_DOUBLE_EQ(ten.back(), 10.0);
    const auto short_ = gif::frameTimes(2.95f);
    ASSERT_EQ(short_.size(), 33u);
    EXPECT_DOUBLE_EQ(short_.back(), 32.0 / 11);

    // The unit changes just above its limit, not at it: 1 MiB exactly is still 1024KB and one byte
    // more is 1MB; 1 GiB is still 1024MB. Gigabytes show one decimal, and tiny sizes are raised to
    // 1KB.
    const struct { std::int64_t bytes; const char *text; } cases[] = {
        {0, "About 1KB"},          {1, "About 1KB"},           {1024 * 1024, "About 1024KB"},
        {1024 * 1024 + 1, "About 1MB"}, {12 * 1048576, "About 12MB"}, {1073741824, "About 1024MB"},
        {1073741824LL + 1048576, "About 1.0GB"}, {5LL * 1073741824, "About 5.0GB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(gif::estimateText(c.bytes), QString(c.text)) << c.bytes;
    // Three samples of 30 KB together stand for 111 frames of 10 KB; sample times halve equal parts.
    EXPECT_EQ(gif::estimatedBytes(30000, 3, 111), 1110000);
    // Samples that add up to nothing give -1, which keeps a missing estimate apart from a small
    // one.
    EXPECT_EQ(gif::estimatedBytes(0, 3, 111), -1);
    EXPECT_EQ(gif::sampleTimes(9.0), (std::vector<double>{1.5, 4.5, 7.5}));
}

TEST(FrameGrabber, DeliversThePictureOnScreenAtEachTimeOffTheMainThread)
{
    QTemporaryDir dir;
    const QString clip = dir.filePath("clip.mp4");
    ASSERT_FALSE(test::makeClip(clip, {.size = {640, 360}, .fps = 30, .frames = 90}));
    auto decoder = VideoDecoder::decoderWithVideoPath(clip);
    EXPECT_NEAR(decoder->duration(), 3.0, 0.05);

    struct Got { unsigned index; int shown; QSize size; bool error; float seconds; };
    // Results arrive away from the main thread while it polls the size, so the mutex guards got on
    // both sides.
    std::mutex lock;
    std::vector<Got> got;
    std::atomic<bool> onMain{false};
    QThread *mainThread = QThread::currentThread();
    // Out of order on purpose: the grabber goes back for the early times.
    const std::vector<double> times{0, 1.0 / 11, 2.0 / 11, 2.5, 0.5, 9.0};
    // The box is 321 by 180 and the 640 by 360 picture keeps its shape, so 320 by 180 comes back.
    decoder->asyncFetchImageWithtimes(times, {321, 180}, [&](unsigned index, const QImage &image, const MaybeError &error, float s) {
        onMain = onMain || QThread::currentThread() == mainThread;
        std::lock_guard guard(lock);
        got.push_back({index, image.isNull() ? -1 : test::readIndex(image), image.size(), bool(error), s});
    });
    ASSERT_TRUE(test::waitUntil([&] { std::lock_guard guard(lock); return got.size() == times.size(); }, 60));
    EXPECT_FALSE(onMain);
    // Ticks of 1/300 s, truncated: 1/11 s is tick 27 (0.09 s, frame 2), 2/11 s tick 54 (0.18 s, frame 5);
    // each frame comes with the time of its tick.
    const int shown[] = {0, 2, 5, 75, 15, -1};
    // The last request, 9.0 s, lies past the end of the 3 s clip: it gets an error, a null picture
    // and its own time back.
    const float told[] = {0, 0.09f, 0.18f, 2.5f, 0.5f, 9.0f};
    for (unsigned i = 0; i < times.size(); ++i) {
        EXPECT_EQ(got[i].index, i);
        EXPECT_EQ(got[i].shown, shown[i]) << "time " << times[i];
        EXPECT_FLOAT_EQ(got[i].seconds, told[i]);
        EXPECT_EQ(got[i].error, shown[i] < 0);
        if (shown[i] >= 0) {
            EXPECT_EQ(got[i].size, QSize(320, 180));
        }
    }
    // The fit undoes the extra 1 of the size list: height limits the first case to 1280, and in
    // the second 480 * 1920 / 1080 = 853.3 becomes 853.
    EXPECT_EQ(VideoDecoder::fitWithin({1920, 1080}, {1281, 720}), QSize(1280, 720));
    EXPECT_EQ(VideoDecoder::fitWithin({1080, 1920}, {480, 854}), QSize(480, 853));
}

// GIF frames take the movie's colours as the movie means them: BT.709 YUV (what the program records)
// read with BT.709, untagged YUV with BT.601. Read with the other matrix, red loses about 20 levels and
// green gains red; every channel must stay within a few levels of the colour written.
TEST(FrameGrabber, ReadsTheColoursWithTheMoviesOwnMatrix)
{
    QTemporaryDir dir;
    const std::vector<QRgb> colours{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(200, 120, 40),
                                    qRgb(40, 160, 220)};
    for (const bool bt709 : {true, false}) {
        SCOPED_TRACE(bt709 ? "tagged BT.709" : "untagged: BT.601");
        const QString clip = dir.filePath(bt709 ? "709.mp4" : "601.mp4");
        writeSolidClip(clip, colours, bt709);
        auto decoder = VideoDecoder::decoderWithVideoPath(clip);
        std::vector<double> times;
        // Aims at the middle one of each colour's three frames: for i = 1 that is 4/30 s, frame 4
        // of 3 to 5, so a miss by one frame still lands on the same colour.
        for (size_t i = 0; i < colours.size(); ++i)
            times.push_back((3.0 * double(i) + 1) / 30);
        std::vector<QRgb> got(times.size(), 0);
        // Each call writes its own slot and raises the atomic counter afterwards, so once the
        // counter is full the main thread can read the slots without a lock.
        std::atomic<size_t> fetched{0};
        decoder->asyncFetchImageWithtimes(times, {64, 64}, [&](unsigned i, const QImage &image, const MaybeError &, float) {
            // A missing picture becomes 0, black, which is too far from each expected colour to
            // pass.
            got[i] = image.isNull() ? 0 : image.pixel(32, 32);
            ++fetched;
        });
        ASSERT_TRUE(test::waitUntil([&] { return fetched == times.size(); }, 60));
        for (size_t i = 0; i < colours.size(); ++i) {
            const QRgb want = colours[i], have = got[i];
            EXPECT_LE(std::abs(qRed(have) - qRed(want)), 4) << i << ": " << QColor(have).name().toStdString();
            EXPECT_LE(std::abs(qGreen(have) - qGreen(want)), 4) << i << ": " << QColor(have).name().toStdString();
            EXPECT_LE(std::abs(qBlue(have) - qBlue(want)), 4) << i << ": " << QColor(have).name().toStdString();
        }
    }
}

TEST(GifWriter, DelaysAddUpAndNothingIsLeftBehindOnFailure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("three.gif");
    GifConversion gif;
    gif.setLoopCount(0);
    gif.setCount(3);
    ASSERT_FALSE(gif.setGifURL(path));
    for (int i = 0; i < 2; ++i)
        gif.addImageToGif(test::indexImage(i, {64, 48}, QImage::Format_RGB32), 1.0 / 11);
    gif.addImageToGif(test::indexImage(2, {64, 48}, QImage::Format_RGB32));
    // Starts as an error, so the check below also fails if the block does not run before
    // saveWithComplention returns.
    MaybeError result = Error();
    gif.saveWithComplention([&](const MaybeError &error) { result = error; });
    ASSERT_FALSE(result) << result->toString().toStdString();
    const test::GifFile file = test::readGif(path);
    ASSERT_EQ(file.frames.size(), 3u);
    // 1/11 s cannot be stored exactly: each frame ends where the running total of delays ends, in
    // whole hundredths: 0.09, 0.18, then 0.18 + 1/12 = 0.265 s, so the file lasts 0.27 s, not 0.26.
    EXPECT_EQ(file.delays, (std::vector<int>{9, 9, 9}));
    EXPECT_EQ(file.loopCount, 0);
    EXPECT_EQ(file.transparentFrames, 0); // opaque pictures declare no transparent colour
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(test::readIndex(file.frames[size_t(i)]), i);
    // Hidden files are listed as well, so a leftover temporary file with a dot name would be
    // counted.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // No frame at all: an error, and the file that was at the path is still there, untouched.
    const QString kept = dir.filePath("kept.gif");
    QFile(path).copy(kept);
    const QByteArray before = [&] { QFile f(kept); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    GifConversion empty;
    empty.setGifURL(kept);
    empty.addImageToGif(QImage());
    MaybeError failed;
    empty.saveWithComplention([&](const MaybeError &error) { failed = error; });
    EXPECT_TRUE(failed);
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // Without a file set up the block still runs, with an error.
    GifConversion none;
    // Stays false if the block is not run or comes without an error, so one flag covers both.
    bool called = false;
    none.saveWithComplention([&](const MaybeError &error) { called = bool(error); });
    EXPECT_TRUE(called);
}

TEST(GifExport, TenSecondClipAtElevenFramesPerSecondLoopsForEver)
{
    QTemporaryDir dir;
    const QString clip = dir.filePath("ten.mp4");
    ASSERT_FALSE(test::makeClip(clip, {.size = {640, 360}, .fps = 30, .frames = 300}));
    const QString path = dir.filePath("ten.gif");
    // Filled without a lock, which holds as long as progress is reported on the main thread;
    // progressOffMain checks that.
    std::vector<float> progress;
    bool ended = false;
    MaybeError result;
    QThread *mainThread = QThread::currentThread();
    bool progressOffMain = false;
    GifExport::start(clip, path, {320, 180}, [&](float p) {
        progressOffMain = progressOffMain || QThread::currentThread() != mainThread;
        progress.push_back(p);
    }, [&](const MaybeError &error) {
        result = error;
        ended = true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return ended; }, 180));
    ASSERT_FALSE(result) << result->toString().toStdString();
    EXPECT_FALSE(progressOffMain);
    // There is one report per frame, and the last is 110/111 rather than 1; the end is told by the
    // other block.
    ASSERT_EQ(progress.size(), 111u);
    EXPECT_FLOAT_EQ(progress.back(), 110.0f / 111);

    const test::GifFile gif = test::readGif(path);
    ASSERT_EQ(gif.frames.size(), 111u);
    EXPECT_EQ(gif.loopCount, 0);
    EXPECT_EQ(gif.frames[0].size(), QSize(320, 180));
    int total = 0;
    for (int d : gif.delays)
        total += d;
    // 111 frames of 1/11 s: the frames at 0 ... 10 s, the last one shown for its own 1/11 s.
    EXPECT_EQ(total, 1009);
    EXPECT_NEAR(total / 100.0, 10.0, 1.0 / 11);

    // Each frame shows the source frame on screen at i/11 s, in colours close to it.
    auto decoder = VideoDecoder::decoderWithVideoPath(clip);
    std::vector<QImage> source(111);
    std::atomic<int> fetched{0};
    decoder->asyncFetchImageWithtimes(gif::frameTimes(10.0f), {320, 180}, [&](unsigned i, const QImage &image, const MaybeError &, float) {
        source[i] = image;
        ++fetched;
    });
    ASSERT_TRUE(test::waitUntil([&] { return fetched == 111; }, 120));
    double sum = 0;
    for (size_t i = 0; i < 111; ++i) {
        // The time i/11 s is cut to ticks of 1/300 s, ten to a frame: i = 1 gives 27.27, tick 27,
        // frame 2. The 1e-9 keeps whole ticks, such as 300 at i = 11, from falling one short in
        // floating point. At i = 110 the result is 300, past the last frame, so it is held to 299.
        const int expected = std::min(299, int(std::floor(std::floor(double(i) / 11 * 300 + 1e-9) / 10)));
        EXPECT_EQ(test::readIndex(gif.frames[i]), expected) << "frame " << i;
        sum += test::ssim(gif.frames[i], source[i]);
    }
    const double mean = sum / 111;
    std::cout << "GIF mean SSIM against the source frames: " << mean << std::endl;
    ::testing::Test::RecordProperty("mean_ssim", std::to_string(mean));
    EXPECT_GT(mean, 0.9);
}

// The index clip is black and white; this one is all colour (saturated bars, a hue sweep, a moving disc),
// so a palette that loses or mixes up colours shows in the channels' similarity to the source.
TEST(GifExport, ColoursStayCloseToTheSourceInEveryChannel)
{
    QTemporaryDir dir;
    const QString clip = dir.filePath("colour.mp4");
    ASSERT_FALSE(test::makeClip(clip, {.size = {320, 180}, .fps = 30, .frames = 90, .colour = true}));
    const QString path = dir.filePath("colour.gif");
    bool ended = false;
    MaybeError result;
    GifExport::start(clip, path, {320, 180}, {}, [&](const MaybeError &error) {
        result = error;
        ended = true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return ended; }, 120));
    ASSERT_FALSE(result) << result->toString().toStdString();
    const test::GifFile gif = test::readGif(path);
    auto decoder = VideoDecoder::decoderWithVideoPath(clip);
    // Built from the movie's own duration, so that source[i] is the picture for the same moment as
    // GIF frame i; the size check comes before the indexing below.
    const std::vector<double> times = gif::frameTimes(decoder->duration());
    ASSERT_EQ(gif.frames.size(), times.size());
    std::vector<QImage> source(times.size());
    std::atomic<size_t> fetched{0};
    decoder->asyncFetchImageWithtimes(times, {320, 180}, [&](unsigned i, const QImage &image, const MaybeError &, float) {
        source[i] = image;
        ++fetched;
    });
    ASSERT_TRUE(test::waitUntil([&] { return fetched == times.size(); }, 120));

    // The same frames with their colours lost (grey) or swapped (red for blue): what a broken palette
    // gives. They must score below the floor that the real frames clear.
    auto altered = [](const QImage &frame, bool grey) {
        // The copy may share its pixels with the frame at first; the non-const scanLine makes it
        // detach, so the GIF frame itself stays unchanged for the next call.
        QImage out = frame.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < out.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
            for (int x = 0; x < out.width(); ++x)
                row[x] = grey ? qRgb(qGray(row[x]), qGray(row[x]), qGray(row[x])) : qRgb(qBlue(row[x]), qGreen(row[x]), qRed(row[x]));
        }
        return out;
    };
    test::RgbSsim mean, grey, swapped;
    for (size_t i = 0; i < times.size(); ++i) {
        ASSERT_FALSE(source[i].isNull()) << i;
        const test::RgbSsim real = test::ssimRgb(gif.frames[i], source[i]);
        const test::RgbSsim g = test::ssimRgb(altered(gif.frames[i], true), source[i]);
        const test::RgbSsim s = test::ssimRgb(altered(gif.frames[i], false), source[i]);
        // Pairs each running mean with this frame's score. Dividing every share by the frame count
        // makes the sums means without a step afterwards.
        for (auto [sum, one] : {std::pair{&mean, real}, std::pair{&grey, g}, std::pair{&swapped, s}}) {
            sum->red += one.red / double(times.size());
            sum->green += one.green / double(times.size());
            sum->blue += one.blue / double(times.size());
        }
    }
    std::cout << "GIF mean SSIM per channel (R G B): " << mean.red << " " << mean.green << " " << mean.blue
              << "; grey copy " << grey.lowest() << ", red and blue swapped " << swapped.lowest() << std::endl;
    ::testing::Test::RecordProperty("mean_ssim_red", std::to_string(mean.red));
    ::testing::Test::RecordProperty("mean_ssim_green", std::to_string(mean.green));
    ::testing::Test::RecordProperty("mean_ssim_blue", std::to_string(mean.blue));
    // Measured: about 0.85 in each channel (dithering costs a little in the sweep); a grey copy scores
    // about 0.38 and a red-blue swap about 0.23.
    constexpr double kFloor = 0.7;
    // The real frames must clear the floor in their worst channel. The altered copies are judged
    // by their worst channel too, since swapping red and blue leaves green, and so its score, as
    // it was.
    EXPECT_GT(mean.lowest(), kFloor);
    EXPECT_LT(grey.lowest(), kFloor);
    EXPECT_LT(swapped.lowest(), kFloor);
}

} // namespace
