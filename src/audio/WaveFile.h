#pragma once
// A RIFF/WAVE file of signed-integer PCM, written front to back through a stdio buffer.
//
// The header is written with zero sizes at creation and completed by close(), so a file that was never
// closed still opens in most readers (as empty). Not thread-safe: one thread writes (QNRecorder's queue).
#include "audio/PcmFormat.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <memory>

namespace zv {

class WaveFile {
public:
    // RIFF sizes are 32-bit: the data chunk can hold this many bytes of the given format (whole frames).
    static std::uint64_t maxDataBytes(const PcmFormat &format);

    // Creates the file (replacing one already there) for a format that passes PcmFormat::invalidReason().
    // nullptr with *error set on failure. dataLimit lowers the data capacity below maxDataBytes (tests).
    static std::unique_ptr<WaveFile> create(const QString &path, const PcmFormat &format, QString *error,
                                            std::uint64_t dataLimit = UINT64_MAX);
    ~WaveFile(); // closes when close() was not called
    WaveFile(const WaveFile &) = delete;
    WaveFile &operator=(const WaveFile &) = delete;

    // Appends the bytes at the end of the data. False when the write failed or when the bytes would carry
    // the data past the file's capacity; nothing of them counts then and the next append starts at the same
    // offset, so a refused chunk never leaves a partial write behind.
    bool append(const void *data, std::size_t size);
    std::uint64_t dataBytes() const { return m_dataBytes; }

    // Writes the final sizes into the header and closes the file; false when a write failed.
    bool close();

private:
    WaveFile(std::FILE *file, const PcmFormat &format, std::uint64_t capacity);
    bool writeHeader();

    std::FILE *m_file;
    PcmFormat m_format;
    std::uint64_t m_capacity;
    std::uint64_t m_dataBytes = 0;
    bool m_positionValid = true;
    std::unique_ptr<char[]> m_buffer;
};

} // namespace zv
