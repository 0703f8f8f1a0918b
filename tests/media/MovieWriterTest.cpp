// The movie and sound writers, checked by decoding what they wrote.
#include "platform/media/AacFileWriter.h"
#include "platform/media/MediaInfo.h"
#include "platform/media/MediaReader.h"
#include "platform/media/MovieWriter.h"
#include "support/MediaFixtures.h"
#include "support/SoundAnalysis.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <sys/resource.h>

using namespace zv;
using namespace zv::test;

namespace {

struct ClipCase {
    const char *name;
    QSize asked;
    QSize expected;
    bool fragmented;
};

void PrintTo(const ClipCase &c, std::ostream *os) { *os << c.name; }

class MovieWriterClip : public ::testing::TestWithParam<ClipCase> {};

TEST_P(MovieWriterClip, TwoSecondClipHasTheAskedDurationSizeRateAndFrameOrder)
{
    const ClipCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("clip.mp4");
    ClipParams params;
    params.size = c.asked;
    params.fps = 30;
    params.frames = 60;
    params.fragmented = c.fragmented;
    params.noise = true;
    const long long bitRate = (long long)(double(c.asked.width() * c.asked.height()) * (30 * 0.3));
    ASSERT_FALSE(makeClip(path, params));

    auto info = probeMedia(path);
    ASSERT_TRUE(info);
    ASSERT_TRUE(info->video());
    EXPECT_EQ(info->video()->codec, "h264");
    EXPECT_EQ(info->video()->size, c.expected);
    EXPECT_NEAR(info->duration, 2.0, 0.1);
    EXPECT_NEAR(info->video()->fps, 30.0, 0.5);

    // The encoder was asked for the bit rate and key-frame interval (libx264 records them in the stream)
    // and spent roughly that on a picture full of grain.
    const auto x264 = x264Options(path);
    EXPECT_EQ(x264.value("bitrate"), QString::number(bitRate / 1000));
    EXPECT_EQ(x264.value("keyint"), "30");
    EXPECT_GT(info->video()->bitRate, bitRate * 0.5);
    EXPECT_LT(info->video()->bitRate, bitRate * 1.5);

    const auto frames = decodeFrameIndices(path);
    ASSERT_EQ(frames.size(), 60u);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].index, int(i));
        EXPECT_NEAR(frames[i].seconds, i / 30.0, 0.002);
        if (i) {
            EXPECT_GT(frames[i].seconds, frames[i - 1].seconds);
        }
    }
    // Finishing leaves an ordinary MP4 beside no temporary files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MovieWriterClip,
                         ::testing::Values(ClipCase{"even_fragmented", {320, 240}, {320, 240}, true},
                                           ClipCase{"even_plain", {320, 240}, {320, 240}, false},
                                           ClipCase{"odd_sides_rounded_down", {321, 243}, {320, 242}, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MovieWriter, FramesOfAnotherSizeAndFormatAreScaledToTheCodecSize)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("mixed.mp4");
    MovieWriterOptions options;
    options.video = {320, 240, 10, 500000, 30};
    auto writer = MovieWriter::create(path, options);
    ASSERT_TRUE(writer);
    // Wide RGB888 stretched, tall ARGB32 fitted: both must still read back as their index over the full
    // width (stretch), or come back letterboxed with black bars (fit).
    ASSERT_FALSE(writer->appendImage(indexImage(5, {640, 120}, QImage::Format_RGB888), 0.0, ScaleMode::Stretch));
    QImage red(100, 50, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_FALSE(writer->appendImage(red, 0.1, ScaleMode::Fit));
    ASSERT_FALSE(writer->appendImage(indexImage(7, {160, 120}, QImage::Format_ARGB32_Premultiplied), 0.2));
    // A frame that is not later than the one before is left out, without an error.
    ASSERT_FALSE(writer->appendImage(indexImage(9, {320, 240}), 0.2));
    ASSERT_FALSE(writer->finish());

    auto reader = MediaReader::open(path, MediaReader::Kind::Video);
    ASSERT_TRUE(reader);
    std::vector<QImage> images;
    PixelBuffer frame;
    double t;
    while (reader->readVideo(frame, t) == MediaReader::Result::Frame)
        images.push_back(frame.toImage());
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(readIndex(images[0]), 5);
    EXPECT_EQ(readIndex(images[2]), 7);
    // 100x50 fitted into 320x240: a 320x160 band centred, black above and below.
    const QImage &fit = images[1];
    EXPECT_EQ(fit.size(), QSize(320, 240));
    EXPECT_LT(qGray(fit.pixel(160, 10)), 30);
    EXPECT_LT(qGray(fit.pixel(160, 230)), 30);
    EXPECT_GT(qRed(fit.pixel(160, 120)), 200);
    EXPECT_LT(qGreen(fit.pixel(160, 120)), 60);
    EXPECT_GT(qRed(fit.pixel(160, 45)), 200);
    EXPECT_LT(qRed(fit.pixel(160, 35)), 40);
}

TEST(MovieWriter, SoundTrackKeepsPitchLengthAndAcceptsAnyPcmLayout)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("av.mp4");
    MovieWriterOptions options;
    options.video = {160, 120, 30, 200000, 30};
    options.sound = SoundSettings{48000, 2, 128000};
    auto writer = MovieWriter::create(path, options);
    ASSERT_TRUE(writer);
    // 2 s of a 441 Hz tone as 16-bit mono at 44.1 kHz, in 10 ms blocks, while frames go in.
    const int rate = 44100, block = 441;
    std::vector<qint16> pcm(block);
    for (int b = 0; b < 200; ++b) {
        for (int i = 0; i < block; ++i)
            pcm[size_t(i)] = qint16(12000 * std::sin(2 * M_PI * 441.0 * (b * block + i) / rate));
        ASSERT_FALSE(writer->appendSound(pcm.data(), block, SampleFormat::Int16, rate, 1, b * 0.01));
        if (b % 3 == 0) {
            ASSERT_FALSE(writer->appendImage(indexImage(b / 3, {160, 120}), b * 0.01));
        }
    }
    ASSERT_FALSE(writer->finish());

    auto info = probeMedia(path);
    ASSERT_TRUE(info && info->sound());
    EXPECT_EQ(info->sound()->codec, "aac");
    EXPECT_EQ(info->sound()->sampleRate, 48000);
    EXPECT_EQ(info->sound()->channels, 2);
    const auto sound = decodeSound(path);
    EXPECT_NEAR(sound.seconds(), 2.0, 0.1);
    EXPECT_NEAR(sound.pitch(), 441.0, 5.0);
    EXPECT_GT(sound.rms(), 0.15); // mono spread over two channels at -3 dB: 0.26 x 0.71
}

// Sound whose times drift from its sample count (a sound card's clock against the picture's), jump
// ahead (lost input) or step back (a stream that re-timed itself): the track follows the times without a
// seam where they drift, fills a gap with silence and cuts what was written twice.
TEST(MovieWriter, SoundFollowsItsTimesWithoutASeam)
{
    struct Row {
        const char *name;
        double rateOfTimes; // seconds of time per second of sound
        double jumpAt, jump; // a jump of the times (s) from that time of the sound on
        double length;       // of the track
        double pitch;        // of the tone in it
    };
    const Row rows[] = {
        {"times 0.3 % ahead", 1.003, -1, 0, 6 * 1.003, 1000 / 1.003},
        {"times 0.3 % behind", 0.997, -1, 0, 6 * 0.997, 1000 / 0.997},
        {"a gap of 0.3 s", 1.0, 3.0, 0.3, 6.3, 1000},
        {"a step back of 0.3 s", 1.0, 3.0, -0.3, 5.7, 1000},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("drift.mp4");
        MovieWriterOptions options;
        options.video = {160, 120, 30, 200000, 30};
        options.sound = SoundSettings{48000, 2, 256000};
        auto writer = MovieWriter::create(path, options);
        ASSERT_TRUE(writer);
        const int rate = 48000, piece = 960;
        std::vector<float> pcm(size_t(piece) * 2);
        for (int p = 0; p < 6 * rate / piece; ++p) {
            const double soundTime = double(p * piece) / rate;
            for (int i = 0; i < piece; ++i)
                pcm[size_t(i) * 2] = pcm[size_t(i) * 2 + 1] = float(0.5 * std::sin(2 * M_PI * 1000.0 * (p * piece + i) / rate));
            const double t = soundTime * r.rateOfTimes + (r.jumpAt >= 0 && soundTime >= r.jumpAt ? r.jump : 0);
            ASSERT_FALSE(writer->appendSound(pcm.data(), piece, SampleFormat::Float32, rate, 2, t));
        }
        ASSERT_FALSE(writer->appendImage(indexImage(0, {160, 120}), 0));
        ASSERT_FALSE(writer->finish());

        const auto sound = decodeSound(path);
        EXPECT_NEAR(sound.seconds(), r.length, 0.05);
        const double limit = largestStep(sound, {{0.5, 1000}});
        if (r.jumpAt < 0) {
            EXPECT_EQ(listOf(seams(sound, 0.05, sound.seconds() - 0.05, limit)), "");
            EXPECT_NEAR(pitchBetween(sound, 1, 5), r.pitch, r.pitch * 0.001);
        } else if (r.jump > 0) {
            EXPECT_EQ(listOf(quietBlocks(sound, 0.05, r.jumpAt - 0.02)), "");
            EXPECT_EQ(quietBlocks(sound, r.jumpAt + 0.02, r.jumpAt + r.jump - 0.02).size(), std::size_t(std::lround((r.jump - 0.04) / 0.01)));
            EXPECT_EQ(listOf(quietBlocks(sound, r.jumpAt + r.jump + 0.02, sound.seconds() - 0.05)), "");
        } else {
            // One seam where the overlap was cut, none elsewhere, and no silence.
            EXPECT_EQ(listOf(quietBlocks(sound, 0.05, sound.seconds() - 0.05)), "");
            EXPECT_LE(seams(sound, 0.05, sound.seconds() - 0.05, limit).size(), 2u);
        }
    }
}

TEST(AacFileWriter, WritesAnM4aSoundFile)
{
    QTemporaryDir dir;
    for (bool fragmented : {true, false}) {
        const QString path = dir.filePath(fragmented ? "f.m4a" : "p.m4a");
        auto writer = AacFileWriter::create(path, SoundSettings{44100, 1, 96000}, fragmented);
        ASSERT_TRUE(writer);
        std::vector<float> pcm(480 * 2);
        for (int b = 0; b < 150; ++b) { // 1.5 s of 1 kHz stereo float at 48 kHz, resampled to mono 44.1 kHz
            for (int i = 0; i < 480; ++i)
                pcm[size_t(2 * i)] = pcm[size_t(2 * i + 1)] = 0.4f * float(std::sin(2 * M_PI * 1000.0 * (b * 480 + i) / 48000));
            ASSERT_FALSE(writer->appendSound(pcm.data(), 480, SampleFormat::Float32, 48000, 2, b * 0.01));
        }
        ASSERT_FALSE(writer->finish());
        auto info = probeMedia(path);
        ASSERT_TRUE(info && info->sound());
        EXPECT_FALSE(info->video());
        EXPECT_EQ(info->brand, "M4A ");
        EXPECT_EQ(info->sound()->sampleRate, 44100);
        const auto sound = decodeSound(path);
        EXPECT_NEAR(sound.seconds(), 1.5, 0.06);
        EXPECT_NEAR(sound.pitch(), 1000.0, 10.0);
    }
}

TEST(MovieWriter, WriteFailuresAreReportedAndKept)
{
    QTemporaryDir dir;
    MovieWriterOptions options;
    options.video = {320, 240, 30, 2000000, 30};
    Error error;

    // A folder that cannot exist (its parent is a file).
    QFile plain(dir.filePath("file"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_FALSE(MovieWriter::create(dir.filePath("file/sub/out.mp4"), options, &error));
    EXPECT_FALSE(error.message.isEmpty());

    // A full disk from the start.
    EXPECT_FALSE(MovieWriter::create("/dev/full", options, &error));

    // A disk that fills up while recording (a file-size limit stands in for it): the failing append
    // reports it, the failure sticks, and the file keeps the fragments written before.
    const QString path = dir.filePath("full.mp4");
    auto writer = MovieWriter::create(path, options, &error);
    ASSERT_TRUE(writer);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 400 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    MaybeError failure;
    int appended = 0;
    QImage grain(320, 240, QImage::Format_RGB32);
    for (; appended < 600 && !failure; ++appended) {
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                grain.setPixel(x, y, qRgb((x * y + appended * 7919) % 251, (x + appended) % 256, (y * 31) % 256));
        failure = writer->appendImage(grain, appended / 30.0);
    }
    if (!failure)
        failure = writer->finish();
    setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(writer->failed());
    EXPECT_TRUE(writer->appendImage(grain, 100.0));
    EXPECT_TRUE(writer->finish());
    writer.reset();
    auto info = probeMedia(path);
    ASSERT_TRUE(info && info->video());
}


// Picture and sound come back at the times they were appended, in the fragmented file a recording leaves
// while it runs (or when it is killed) and in the ordinary MP4 finishing makes of it. The sound encoder's
// start-up delay must not move either track.
struct SyncCase {
    const char *name;
    bool fragmented;
    bool finished;
};

void PrintTo(const SyncCase &c, std::ostream *os) { *os << c.name; }

class MovieWriterSync : public ::testing::TestWithParam<SyncCase> {};

TEST_P(MovieWriterSync, PictureAndSoundKeepTheirAppendedTimes)
{
    const SyncCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("sync.mp4");
    MovieWriterOptions options;
    options.video = {160, 120, 30, 200000, 30};
    options.sound = SoundSettings{48000, 2, 128000};
    options.fragmented = c.fragmented;
    auto writer = MovieWriter::create(path, options);
    ASSERT_TRUE(writer);
    // 1.5 s: frame i at i / 30 s; silence, then a 1 kHz tone from 0.7 s on, in 10 ms blocks at 48 kHz.
    const int rate = 48000, block = 480;
    const double onset = 0.7;
    std::vector<float> pcm(size_t(block) * 2);
    for (int b = 0; b < 150; ++b) {
        for (int i = 0; i < block; ++i) {
            const double t = double(b * block + i) / rate;
            const float v = t >= onset ? float(0.5 * std::sin(2 * M_PI * 1000.0 * (t - onset))) : 0.0f;
            pcm[size_t(i) * 2] = pcm[size_t(i) * 2 + 1] = v;
        }
        ASSERT_FALSE(writer->appendSound(pcm.data(), block, SampleFormat::Float32, rate, 2, b * 0.01));
        if (b % 3 == 0 && b / 3 < 45) {
            ASSERT_FALSE(writer->appendImage(indexImage(b / 3, {160, 120}), (b / 3) / 30.0));
        }
    }
    if (c.finished) {
        ASSERT_FALSE(writer->finish());
    }
    writer.reset();

    const auto frames = decodeFrameIndices(path);
    ASSERT_GE(frames.size(), 30u);
    for (const DecodedFrame &f : frames) {
        ASSERT_GE(f.index, 0);
        EXPECT_NEAR(f.seconds, f.index / 30.0, 0.001) << "frame " << f.index;
    }

    auto reader = MediaReader::open(path, MediaReader::Kind::Sound);
    ASSERT_TRUE(reader);
    const int channels = reader->channels();
    std::vector<float> samples;
    double seconds = 0, heard = -1, first = -1;
    while (heard < 0 && reader->readSound(samples, seconds) == MediaReader::Result::Frame) {
        if (first < 0)
            first = seconds;
        for (size_t i = 0; i < samples.size(); i += size_t(channels)) {
            if (std::abs(samples[i]) > 0.25f) {
                heard = seconds + double(i / size_t(channels)) / reader->sampleRate();
                break;
            }
        }
    }
    // The encoder's priming samples are trimmed: the sound starts where it was appended.
    EXPECT_NEAR(first, 0.0, 0.001);
    EXPECT_NEAR(heard, onset, 0.003);
}

INSTANTIATE_TEST_SUITE_P(Layouts, MovieWriterSync,
                         ::testing::Values(SyncCase{"fragmented_finished", true, true},
                                           SyncCase{"fragmented_unfinished", true, false},
                                           SyncCase{"plain", false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
