/*
 * Joins stretches of sound files and silence into one AAC file. addAudioTrackWithFile lays the
 * pieces on a timeline; exportWithBlock takes a snapshot of them, writes the track piece by piece
 * on a background queue and reports on the main one. Errors come back as return values from
 * writePiece and writeTrack to the export job, which alone cleans up.
 */
#include "audio/AudioMixManager.h"

#include "platform/core/Dispatch.h"
#include "platform/media/AacFileWriter.h"
#include "platform/media/MediaReader.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <vector>

namespace zv {

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr std::int64_t kBitRate = 256000;
constexpr std::int64_t kSilenceBlock = 4096;

// Frames of a rate from the track's start to tick t; rounding at the boundaries, not per piece, keeps
// piece lengths from drifting.
std::int64_t framesAt(std::int64_t ticks, int rate) { return ticks * rate / AudioTimeline::kTimescale; }

Error mixError(const QString &message) { return Error(QStringLiteral("AudioMixManager"), 0, message); }

MaybeError writeSilence(AacFileWriter &writer, std::int64_t from, std::int64_t frames)
{
    static const std::vector<float> zeros(kSilenceBlock * kChannels, 0.0f);
    for (std::int64_t done = 0; done < frames;) {
        // 10000 frames go out as 4096, 4096 and 1808. A count of zero or less writes nothing,
        // which writePiece relies on.
        const std::int64_t n = std::min(kSilenceBlock, frames - done);
        if (auto e = writer.appendSound(zeros.data(), int(n), SampleFormat::Float32, kRate, kChannels,
                                        double(from + done) / kRate))
            return e;
        done += n;
    }
    return std::nullopt;
}

// Writes `length` ticks of the file from `offset` ticks into it at track time `start`; what the file
// lacks at its end becomes silence, so the track keeps its timing.
MaybeError writePiece(AacFileWriter &writer, const AudioTimeline::Piece &piece)
{
    const std::int64_t trackFrom = framesAt(piece.start, kRate);
    // The length is the difference of two rounded positions, so a piece ends on the very frame
    // where one starting at that tick begins.
    const std::int64_t trackFrames = framesAt(piece.start + piece.length, kRate) - trackFrom;
    if (piece.path.isEmpty())
        return writeSilence(writer, trackFrom, trackFrames);

    Error error;
    auto reader = MediaReader::open(piece.path, MediaReader::Kind::Sound, &error);
    if (!reader)
        return error;
    const int rate = reader->sampleRate();
    const int channels = reader->channels();
    if (rate <= 0 || channels <= 0)
        return mixError(QStringLiteral("%1 has no usable sound format").arg(piece.path));
    // Skip and length are in the file's own rate, since the decoded blocks are cut before the
    // writer gets them at that rate.
    std::int64_t skip = framesAt(piece.sourceOffset, rate);
    std::int64_t wanted = framesAt(piece.sourceOffset + piece.length, rate) - skip;
    std::int64_t written = 0; // frames of the file's rate
    std::vector<float> block;
    double seconds = 0;
    while (wanted > 0) {
        const auto result = reader->readSound(block, seconds);
        if (result == MediaReader::Result::Failed)
            return reader->error().value_or(mixError(QStringLiteral("%1 cannot be decoded").arg(piece.path)));
        if (result == MediaReader::Result::End)
            break;
        std::int64_t frames = std::int64_t(block.size()) / channels;
        // With 1500 frames to skip and blocks of 1024, the first block is dropped whole and the
        // second is used from frame 476 on.
        std::int64_t first = std::min(skip, frames);
        skip -= first;
        const std::int64_t n = std::min(frames - first, wanted);
        // The block lay wholly before the offset, so there is nothing to write yet.
        if (n <= 0)
            continue;
        // The time follows from the frames already written; the reader's own time in seconds is
        // not used.
        const double at = double(piece.start) / AudioTimeline::kTimescale + double(written) / rate;
        if (auto e = writer.appendSound(block.data() + first * channels, int(n), SampleFormat::Float32, rate, channels, at))
            return e;
        written += n;
        wanted -= n;
    }
    // Converts what was written to the track's rate: 24000 frames at 48000 Hz fill 22050, so a
    // one-second piece at the start gets 22050 frames of silence.
    const std::int64_t done = trackFrom + written * kRate / rate;
    return writeSilence(writer, done, trackFrom + trackFrames - done);
}

MaybeError writeTrack(const QString &path, const std::vector<AudioTimeline::Piece> &pieces)
{
    if (pieces.empty())
        return mixError(QStringLiteral("there is no sound to join into %1").arg(path));
    SoundSettings settings;
    settings.sampleRate = kRate;
    settings.channels = kChannels;
    settings.bitRate = kBitRate;
    Error error;
    auto writer = AacFileWriter::create(path, settings, /*fragmented=*/false, &error);
    if (!writer)
        return error;
    for (const AudioTimeline::Piece &piece : pieces) {
        // Leaves without finish; the export job then removes the incomplete file.
        if (auto e = writePiece(*writer, piece))
            return e;
    }
    return writer->finish();
}

} // namespace

void AudioMixManager::addAudioTrackWithFile(const QString &path, double startTime, double duration)
{
    const std::int64_t start = AudioTimeline::ticks(startTime);
    const std::int64_t length = AudioTimeline::ticks(duration);
    // A null path asks for a stretch of silence.
    if (path.isNull()) {
        m_timeline.insertSilence(start, length);
        return;
    }
    Error error;
    // Opened here only to learn the file's duration; writePiece opens it again at export. If it
    // cannot be opened, the timeline stays as it was.
    auto reader = MediaReader::open(path, MediaReader::Kind::Sound, &error);
    if (!reader) {
        qWarning().noquote() << error.toString();
        return;
    }
    // The segment's exact length: a stretch under a second or its last fraction is sound too.
    m_timeline.insertFile(path, AudioTimeline::ticks(reader->duration()), start, length);
}

void AudioMixManager::exportWithBlock(ExportBlock block)
{
    // Removed before the job is queued, so a result of an earlier export cannot be taken for this
    // one.
    QFile::remove(m_audioPath);
    // The job holds copies of the path and pieces and no pointer to the manager, so the timeline
    // may change while it runs.
    Dispatch::global([path = m_audioPath, pieces = m_timeline.pieces(), block = std::move(block)] {
        MaybeError error = writeTrack(path, pieces);
        if (error) {
            logFailure(*error);
            QFile::remove(path); // no half-written file beside the recording
        }
        // The path is passed on failure too, when its file has been removed, so the block must
        // look at the error first.
        Dispatch::main([path, error, block] {
            if (block)
                block(path, error);
        });
    });
}

} // namespace zv
