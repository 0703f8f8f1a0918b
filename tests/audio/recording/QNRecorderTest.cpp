/*
 * Records raw PCM into WAVE files and reads them back to compare header, data and counters. Data
 * is handed over by append calls, possibly from several threads, and is complete in the file once
 * stopRecord() has returned, so each test stops before its final read. The threaded tests write
 * tagged chunks, which let checkTaggedData prove that nothing was lost, damaged or reordered.
 */
#include "audio/QNRecorder.h"
#include "audio/WaveFile.h"
#include "audio/recording/WaveReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace zv;
using zv::test::readWave;

namespace {

// A chunk that names its writer and its place in that writer's sequence, so the file shows order and gaps.
QByteArray taggedChunk(std::uint32_t writer, std::uint32_t seq)
{
    // 16 bytes are four frames of 16-bit stereo, so a chunk does not split a frame in the tests
    // that use it.
    QByteArray chunk(16, '\0');
    std::memcpy(chunk.data(), &writer, 4);
    std::memcpy(chunk.data() + 4, &seq, 4);
    // The last eight bytes depend on the sequence number, so a chunk mixed from two others does
    // not match: seq 1 gives 15 to 22.
    for (int i = 8; i < 16; i++)
        chunk[i] = char(seq * 7 + i);
    return chunk;
}

// Walks the data as tagged chunks: the sequence of each writer must be 0, 1, 2... with nothing missing
// or damaged. Returns the number of chunks of each writer.
std::vector<std::uint32_t> checkTaggedData(const QByteArray &data, int writers)
{
    // The sequence number expected next from each writer, which is also the number of its chunks
    // seen so far.
    std::vector<std::uint32_t> next(writers, 0);
    EXPECT_EQ(data.size() % 16, 0);
    for (qsizetype at = 0; at + 16 <= data.size(); at += 16) {
        std::uint32_t writer, seq;
        std::memcpy(&writer, data.constData() + at, 4);
        std::memcpy(&seq, data.constData() + at + 4, 4);
        // The range check on the writer has to come first, because it guards the index into next.
        if (writer >= std::uint32_t(writers) || seq != next[writer] || data.mid(at, 16) != taggedChunk(writer, seq)) {
            ADD_FAILURE() << "chunk at byte " << at << " is writer " << writer << " seq " << seq;
            // After one bad chunk the rest would fail as well and only bury the first message.
            break;
        }
        next[writer]++;
    }
    return next;
}

class QNRecorderTest : public ::testing::Test {
protected:
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(QNRecorderTest, HeaderDescribesTheFormatAndTheData)
{
    struct Row {
        double rate;
        int channels, bits;
        int formatTag, blockAlign;
    };
    // The plain PCM tag 1 is expected for 16 bits in one or two channels, and the extensible tag
    // 0xfffe for the wider formats. The block size is channels * bits / 8: 6 * 32 / 8 = 24.
    const Row rows[] = {
        {48000, 2, 16, 1, 4},
        {44100, 1, 16, 1, 2},
        {22050, 2, 24, 0xfffe, 6},
        {96000, 6, 32, 0xfffe, 24},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.rate << " Hz " << r.channels << " ch " << r.bits << " bit");
        const QString file = path("fmt.wav");
        QNRecorder recorder(file, r.rate, r.channels, r.bits);
        const QByteArray frames(r.blockAlign * 1000, 'x');
        recorder.appendData(frames);
        recorder.appendData(frames);
        recorder.stopRecord();
        const auto wave = readWave(file);
        ASSERT_TRUE(wave);
        EXPECT_EQ(wave->formatTag, r.formatTag);
        EXPECT_EQ(wave->channels, r.channels);
        EXPECT_EQ(wave->sampleRate, std::uint32_t(r.rate));
        EXPECT_EQ(wave->blockAlign, r.blockAlign);
        EXPECT_EQ(wave->byteRate, std::uint32_t(r.rate) * r.blockAlign);
        EXPECT_EQ(wave->bits, r.bits);
        // Only the extensible header carries a separate count of valid bits.
        if (r.formatTag == 0xfffe) {
            EXPECT_EQ(wave->validBits, r.bits);
        }
        EXPECT_EQ(wave->data, frames + frames);
        // Two appends of 1000 frames each make 2000 frames, whatever the format.
        EXPECT_FLOAT_EQ(recorder.duration(), 2000.0f / float(r.rate));
        // Despite its name the count is in bytes, not in packets.
        EXPECT_EQ(recorder.recordPacketCount(), 2 * frames.size());
    }
}

TEST_F(QNRecorderTest, ChunksLandInCallOrderAndDurationCountsBytes)
{
    const QString file = path("order.wav");
    QFile existing(file);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    // Longer than a WAVE header, so old bytes left behind would show up in the read that follows.
    existing.write(QByteArray(5000, 'z'));
    existing.close();

    QNRecorder recorder(file, 48000, 2, 16);
    // Read while the recorder still has the file open: the header must already be valid before the
    // first append.
    auto fresh = readWave(file);
    ASSERT_TRUE(fresh) << "an existing file is replaced by an empty WAVE file at once";
    EXPECT_TRUE(fresh->data.isEmpty());

    recorder.appendRemainDatas({QByteArray("aaaa"), QByteArray("bbbb"), QByteArray("cccc")});
    // An empty chunk must add nothing, or dddd would not follow cccc directly.
    recorder.appendData(QByteArray());
    recorder.appendData(QByteArray("dddd"));
    // One second of this format is 48000 * 4 = 192000 bytes, and 16 of them were appended above.
    recorder.appendData(QByteArray(192000 - 16, '\1'));
    recorder.stopRecord();
    EXPECT_FLOAT_EQ(recorder.duration(), 1.0f);

    recorder.appendData(QByteArray("late")); // after the stop: ignored
    recorder.stopRecord();                   // a second stop changes nothing
    const auto wave = readWave(file);
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->data.left(16), QByteArray("aaaabbbbccccdddd"));
    EXPECT_EQ(wave->data.size(), 192000);
    EXPECT_EQ(recorder.audioPath(), file);
}

TEST_F(QNRecorderTest, AppendsFromTwoThreadsAreAllWrittenInOrder)
{
    const QString file = path("burst.wav");
    QNRecorder recorder(file, 44100, 2, 16);
    constexpr std::uint32_t kPerThread = 5000;
    // At each multiple of 50 two chunks go in as one list, the others singly, so both ways of
    // appending are mixed. The last pair is 4950 and 4951, so the loop ends at exactly 5000.
    auto appender = [&](std::uint32_t writer) {
        for (std::uint32_t seq = 0; seq < kPerThread;) {
            if (seq % 50 == 0) {
                recorder.appendRemainDatas({taggedChunk(writer, seq), taggedChunk(writer, seq + 1)});
                seq += 2;
            } else {
                recorder.appendData(taggedChunk(writer, seq++));
            }
        }
    };
    std::thread a(appender, 0), b(appender, 1);
    a.join();
    b.join();
    recorder.stopRecord();

    const auto wave = readWave(file);
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->data.size(), qsizetype(2 * kPerThread * 16));
    // The writers may interleave in any way; what must hold is the order within each of them.
    EXPECT_EQ(checkTaggedData(wave->data, 2), (std::vector<std::uint32_t>{kPerThread, kPerThread}));
}

TEST_F(QNRecorderTest, AppendsRacingStopKeepEverythingBeforeTheStop)
{
    // Each round lets 50 more chunks in before the stop, from 0 up to 950, so the stop meets the
    // recorder with different amounts of data behind it.
    for (int round = 0; round < 20; round++) {
        const QString file = path("race.wav");
        auto recorder = std::make_unique<QNRecorder>(file, 44100, 2, 16);
        std::atomic<std::uint32_t> queued{0};
        std::atomic<bool> go{true};
        std::thread appender([&] {
            for (std::uint32_t seq = 0; go; seq++) {
                recorder->appendData(taggedChunk(0, seq));
                // Raised only after the append has returned, so the count does not run ahead of
                // what the recorder was given.
                queued = seq + 1;
            }
        });
        while (queued < std::uint32_t(round * 50))
            std::this_thread::yield();
        // More chunks may get in between this read and the stop, which is why the file may hold
        // more than this number but not fewer.
        const std::uint32_t queuedBeforeStop = queued;
        recorder->stopRecord();
        // Cleared after the stop, so the thread goes on appending while the stop runs and after
        // it.
        go = false;
        appender.join();
        const std::int64_t reported = recorder->recordPacketCount();
        // Destroyed only once the thread has been joined, since the thread still uses the recorder
        // until then.
        recorder.reset();

        const auto wave = readWave(file);
        ASSERT_TRUE(wave);
        const auto counts = checkTaggedData(wave->data, 1);
        EXPECT_GE(counts[0], queuedBeforeStop) << "appends made before the stop are in the file";
        // Chunks that came too late for the file must not be counted either.
        EXPECT_EQ(reported, wave->data.size());
    }
}

TEST_F(QNRecorderTest, UnwritableFormatsAreRefusedAtCreation)
{
    struct Row {
        double rate;
        int channels, bits;
    };
    // No channels, a negative channel count, no sample rate, and sizes of 0, 8 and 12 bits are
    // turned down. The constructor still leaves an object whose append and stop can be called and
    // do nothing.
    const Row rows[] = {{44100, 0, 16}, {44100, 2, 0}, {44100, 2, 12}, {44100, 2, 8}, {0, 2, 16}, {44100, -1, 16}};
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.rate << " Hz " << r.channels << " ch " << r.bits << " bit");
        const QString file = path("refused.wav");
        QNRecorder recorder(file, r.rate, r.channels, r.bits);
        recorder.appendData(QByteArray(64, 'x'));
        recorder.stopRecord();
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(recorder.duration(), 0.0f);
        EXPECT_EQ(recorder.recordPacketCount(), 0);
    }
    // The format is fine here, but the file cannot be created because its folder is missing.
    QNRecorder noFolder(path("missing/folder/x.wav"), 44100, 2, 16);
    noFolder.appendData(QByteArray(64, 'x'));
    noFolder.stopRecord();
    EXPECT_EQ(noFolder.recordPacketCount(), 0);
}

TEST_F(QNRecorderTest, DataPastTheSizeLimitIsRefusedAndTheFileStaysValid)
{
    // Every format's largest data chunk still fits the 32-bit RIFF sizes, in whole frames.
    for (const PcmFormat &f : {PcmFormat{44100, 2, 16}, PcmFormat{48000, 6, 24}}) {
        const std::uint64_t max = WaveFile::maxDataBytes(f);
        // The header takes 68 bytes in the extensible form and 44 in the plain one.
        const std::uint64_t header = f.channels > 2 || f.bitsPerChannel > 16 ? 68 : 44;
        // The RIFF size leaves out the first 8 bytes and includes a pad byte after odd data. For
        // 16-bit stereo the largest data size is 4294967256: with 36 bytes of header it fits in 32
        // bits, and one more frame of 4 bytes does not.
        EXPECT_LE(header - 8 + max + (max & 1), 0xffffffffULL);
        EXPECT_GT(header - 8 + max + f.bytesPerFrame(), 0xffffffffULL);
        EXPECT_EQ(max % f.bytesPerFrame(), 0u);
    }

    const QString file = path("full.wav");
    // A small limit stands in for the 4 GB one. 600 bytes fit, 600 more would make 1200 and are
    // refused, and 400 then fill it to exactly 1000.
    QNRecorder recorder(file, 44100, 2, 16, /*dataLimit=*/1000);
    recorder.appendData(QByteArray(600, 'a'));
    recorder.appendData(QByteArray(600, 'b')); // would pass the limit: refused whole
    recorder.appendData(QByteArray(400, 'c'));
    recorder.appendData(QByteArray(4, 'd'));   // the file is full
    recorder.stopRecord();
    const auto wave = readWave(file);
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->data, QByteArray(600, 'a') + QByteArray(400, 'c'));
    EXPECT_EQ(recorder.recordPacketCount(), 1000);
}
