/*
 * Writes a sound-only M4A file by setting up a media::FileWriter and forwarding every call to it.
 * create() returns an object only once that writer exists, so the other methods use m_writer
 * without a null check.
 */
#include "platform/media/AacFileWriter.h"

#include "platform/media/FileWriter.h"

namespace zv {

std::unique_ptr<AacFileWriter> AacFileWriter::create(const QString &path, const SoundSettings &settings, bool fragmented,
                                                     Error *error)
{
    media::FileWriterOptions o;
    o.sound = settings;
    // "ipod" is FFmpeg's name for its M4A muxer.
    o.format = "ipod";
    o.fragmented = fragmented;
    auto writer = media::FileWriter::create(path, o, error);
    if (!writer)
        return nullptr;
    // The constructor is private, so std::make_unique can't reach it.
    return std::unique_ptr<AacFileWriter>(new AacFileWriter(std::move(writer)));
}

AacFileWriter::AacFileWriter(std::unique_ptr<media::FileWriter> writer) : m_writer(std::move(writer)) {}
// Defined here because the header only declares FileWriter, and unique_ptr needs the full type to
// delete it.
AacFileWriter::~AacFileWriter() = default;

MaybeError AacFileWriter::appendSound(const void *samples, int frames, SampleFormat format, int sampleRate, int channels,
                                      double seconds)
{
    return m_writer->appendSound(samples, frames, format, sampleRate, channels, seconds);
}

MaybeError AacFileWriter::finish() { return m_writer->finish(); }
MaybeError AacFileWriter::error() const { return m_writer->error(); }
const QString &AacFileWriter::path() const { return m_writer->path(); }

} // namespace zv
