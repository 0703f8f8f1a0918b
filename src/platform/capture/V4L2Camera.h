#pragma once
// Camera back end: a V4L2 capture node (/dev/videoN) read through memory-mapped streaming buffers on a
// thread of its own. YUYV and MJPEG are taken (the formats UVC cameras offer); frames are converted to
// 32-bit BGRX with libswscale, MJPEG decoded with libavcodec first. A read error or ENODEV (the camera
// was unplugged) ends delivery with kCaptureDeviceLost.
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/capture/VideoSource.h"

namespace zv {

class V4L2Camera final : public VideoSource {
public:
    struct Probe {
        QString card;             // the driver's name of the camera
        std::vector<QSize> sizes; // discrete sizes of YUYV and MJPEG, in the order listed
        bool capture = false;     // the node captures video (metadata nodes do not)
    };
    // Asks a node what it is; capture false when it is no capture node or cannot be opened.
    static Probe probe(const QString &devnode);

    // preferred: the size to ask for (the nearest the camera offers is taken); empty for its default.
    // name: the camera as the user knows it, for what its failures tell.
    V4L2Camera(QString devnode, QSize preferred, QString name = {});
    ~V4L2Camera() override;

    MaybeError open() override;
    QSize frameSize() const override { return m_size; }
    void start(double fps, VideoHandler onFrame, FailureHandler onFailure) override;
    void stop() override;

private:
    void run(VideoHandler onFrame, FailureHandler onFailure);
    void closeDevice();

    QString m_devnode;
    QSize m_preferred;
    QString m_name;
    QSize m_size;
    int m_fd = -1;
    std::uint32_t m_pixelFormat = 0;
    std::uint32_t m_bytesPerLine = 0;
    struct Buffer {
        void *data = nullptr;
        std::size_t length = 0;
    };
    std::vector<Buffer> m_buffers;
    struct Converter;
    std::unique_ptr<Converter> m_converter;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    int m_wakeFd = -1;
};

} // namespace zv
