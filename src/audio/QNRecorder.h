#pragma once
// Writes the mirrored device's raw sound into one WAVE file (one file per stretch of sound).
//
// Threads: appendData/appendRemainDatas may be called from any thread at any time, also while or after
// another thread calls stopRecord; they only queue work on the serial queue "com.caldrith.audiorecord", so
// chunks land in the file in the order of the calls. stopRecord and the destructor are called by the
// owner; stopRecord waits for every chunk queued before it, then completes the header.
#include "audio/PcmFormat.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace zv {

class SerialQueue;
class WaveFile;

class QNRecorder {
public:
    // Creates the WAVE file at audioPath, erasing one already there. A format that WAVE cannot hold
    // (0 channels, 0 or odd bits, no rate) or a file that cannot be created is logged; the writer exists
    // all the same and its appends then have no effect. dataLimit caps the data below the 4 GiB limit of
    // the format (tests); chunks that would pass the cap are refused, so the file stays valid.
    QNRecorder(const QString &audioPath, double sampleRate, int channels, int bitsPerChannel,
               std::uint64_t dataLimit = UINT64_MAX);
    ~QNRecorder(); // stopRecord() when the owner did not
    QNRecorder(const QNRecorder &) = delete;
    QNRecorder &operator=(const QNRecorder &) = delete;

    // Queues one chunk; returns at once. A null array does nothing; so does any append after stopRecord.
    void appendData(const QByteArray &data);
    // Queues the chunks as one task, written back to back in list order.
    void appendRemainDatas(const QList<QByteArray> &datas);

    // Seconds written so far, counting only completed writes: bytes / (bytes per frame x sample rate).
    float duration() const;
    // Bytes written so far (completed writes).
    std::int64_t recordPacketCount() const { return m_bytesWritten.load(); }

    // Waits for every chunk queued before the call, then closes the file, which completes its header.
    void stopRecord();
    const QString &audioPath() const { return m_audioPath; }

private:
    void enqueue(QList<QByteArray> chunks);

    const QString m_audioPath;
    const PcmFormat m_format;
    std::shared_ptr<WaveFile> m_file; // used on the queue only, once created
    std::atomic<std::int64_t> m_bytesWritten{0};
    std::mutex m_mutex;               // orders appends against stopRecord
    bool m_stopped = false;           // under m_mutex
    bool m_failureLogged = false;     // on the queue only
    std::unique_ptr<SerialQueue> m_queue; // under m_mutex until stopped
};

} // namespace zv
