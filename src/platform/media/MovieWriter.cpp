/*
 * Puts a narrow public face on media::FileWriter, which does the encoding and writing. create()
 * translates the options and fixes the container to MP4; after that each call is forwarded to the
 * one writer this object owns, and errors come back as that writer reports them.
 */
#include "platform/media/MovieWriter.h"

#include "platform/media/FileWriter.h"

namespace zv {

std::unique_ptr<MovieWriter> MovieWriter::create(const QString &path, const MovieWriterOptions &options, Error *error)
{
    media::FileWriterOptions o;
    o.video = options.video;
    o.sound = options.sound;
    o.format = "mp4";
    o.fragmented = options.fragmented;
    auto writer = media::FileWriter::create(path, o, error);
    if (!writer)
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<MovieWriter>(new MovieWriter(std::move(writer)));
}

MovieWriter::MovieWriter(std::unique_ptr<media::FileWriter> writer) : m_writer(std::move(writer)) {}
// Defined here because the header only forward-declares FileWriter, and unique_ptr needs the
// complete type to delete it.
MovieWriter::~MovieWriter() = default;

MaybeError MovieWriter::appendFrame(const PixelBuffer &frame, double seconds, ScaleMode mode)
{
    return m_writer->appendFrame(frame, seconds, mode);
}

// Wraps the image as a PixelBuffer first, so images and frames take the same path through the
// writer.
MaybeError MovieWriter::appendImage(const QImage &image, double seconds, ScaleMode mode)
{
    return m_writer->appendFrame(PixelBuffer::fromImage(image), seconds, mode);
}

MaybeError MovieWriter::appendSound(const void *samples, int frames, SampleFormat format, int sampleRate, int channels,
                                    double seconds)
{
    return m_writer->appendSound(samples, frames, format, sampleRate, channels, seconds);
}

MaybeError MovieWriter::finish() { return m_writer->finish(); }
MaybeError MovieWriter::error() const { return m_writer->error(); }
QSize MovieWriter::codecSize() const { return m_writer->videoSize(); }
std::int64_t MovieWriter::framesWritten() const { return m_writer->framesWritten(); }
const QString &MovieWriter::path() const { return m_writer->path(); }

} // namespace zv
