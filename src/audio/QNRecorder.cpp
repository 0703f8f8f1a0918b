#include "audio/QNRecorder.h"

#include "audio/WaveFile.h"
#include "platform/core/Dispatch.h"

#include <QDebug>

namespace zv {

QNRecorder::QNRecorder(const QString &audioPath, double sampleRate, int channels, int bitsPerChannel,
                       std::uint64_t dataLimit)
    : m_audioPath(audioPath)
    , m_format{sampleRate, channels, bitsPerChannel}
    , m_queue(std::make_unique<SerialQueue>("com.caldrith.audiorecord"))
{
    QString error;
    m_file = WaveFile::create(audioPath, m_format, &error, dataLimit);
    if (!m_file)
        qWarning().noquote() << "音频录制初始化失败" << audioPath << "-" << error;
}

QNRecorder::~QNRecorder() { stopRecord(); }

void QNRecorder::appendData(const QByteArray &data)
{
    if (!data.isNull())
        enqueue({data});
}

void QNRecorder::appendRemainDatas(const QList<QByteArray> &datas) { enqueue(datas); }

void QNRecorder::enqueue(QList<QByteArray> chunks)
{
    // Holding the lock while queueing puts every append either wholly before stopRecord's close task or
    // after the stop, where it is dropped; the queue cannot go away under an append.
    std::lock_guard lock(m_mutex);
    if (m_stopped || !m_file)
        return;
    m_queue->async([this, chunks = std::move(chunks)] {
        for (const QByteArray &chunk : chunks) {
            if (chunk.isEmpty())
                continue;
            if (m_file->append(chunk.constData(), static_cast<std::size_t>(chunk.size()))) {
                m_bytesWritten += chunk.size();
            } else if (!m_failureLogged) {
                // A full file or disk keeps refusing; say so once instead of once per packet.
                qWarning().noquote() << "WAVE write refused at" << m_file->dataBytes() << "bytes:" << m_audioPath;
                m_failureLogged = true;
            }
        }
    });
}

float QNRecorder::duration() const
{
    const double bytesPerSecond = m_format.bytesPerFrame() * m_format.sampleRate;
    if (!(bytesPerSecond > 0))
        return 0;
    return static_cast<float>(static_cast<double>(m_bytesWritten.load()) / bytesPerSecond);
}

void QNRecorder::stopRecord()
{
    std::unique_ptr<SerialQueue> queue;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return;
        m_stopped = true;
        queue = std::move(m_queue);
    }
    // The destructor of the queue runs every task already queued, then ends its thread.
    queue.reset();
    if (m_file && !m_file->close())
        qWarning().noquote() << "WAVE file could not be completed:" << m_audioPath;
    m_file.reset();
}

} // namespace zv
