#include "devices/air/AirSoundSegments.h"

#include "audio/QNRecorder.h"
#include "devices/air/AirDeviceRules.h"

namespace zv {

AirSoundSegments::AirSoundSegments() = default;

AirSoundSegments::~AirSoundSegments() { close(0); }

bool AirSoundSegments::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return bool(m_audioRecorder);
}

void AirSoundSegments::open(const QString &path, const PcmFormat &format, std::int64_t startFrame)
{
    std::lock_guard lock(m_mutex);
    if (m_audioRecorder)
        return;
    m_startFrameIndex = std::max<std::int64_t>(startFrame, 0);
    m_wroteFirst = false;
    m_audioRecorder = std::make_unique<QNRecorder>(path, format.sampleRate, format.channels,
                                                   format.bitsPerChannel ? format.bitsPerChannel : 16);
}

std::optional<AudioSegmentInfo> AirSoundSegments::close(std::int64_t endFrame)
{
    std::unique_ptr<QNRecorder> writer;
    std::int64_t start = 0;
    {
        std::lock_guard lock(m_mutex);
        writer = std::move(m_audioRecorder);
        start = m_startFrameIndex;
    }
    if (!writer)
        return std::nullopt;
    // Packets after the swap find no writer; the ones queued before are written, then the header.
    writer->stopRecord();
    const QString path = writer->audioPath();
    if (path.isEmpty())
        return std::nullopt;
    return AudioSegmentInfo{path, double(start) / kAirFramesPerSecond, double(endFrame) / kAirFramesPerSecond};
}

void AirSoundSegments::packet(const QByteArray &pcm, const std::function<QList<QByteArray>()> &waiting)
{
    std::lock_guard lock(m_mutex);
    if (!m_audioRecorder)
        return;
    // The writer's own count of written bytes lags behind its queue: a flag of the segment says whether
    // the first write has been queued, so the waiting packets go in once.
    if (!m_wroteFirst) {
        m_wroteFirst = true;
        QList<QByteArray> first = waiting ? waiting() : QList<QByteArray>();
        first << pcm;
        m_audioRecorder->appendRemainDatas(first);
        return;
    }
    m_audioRecorder->appendData(pcm);
}

} // namespace zv
