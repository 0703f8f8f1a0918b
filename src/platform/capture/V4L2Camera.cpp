/*
 * Captures from a V4L2 device through kernel buffers mapped into the process and delivers each
 * picture as a 32-bit image. open() settles format and size, maps the buffers and prepares the
 * converter; start() launches a thread that queues the buffers, switches streaming on and then
 * loops through poll, dequeue, convert, deliver and requeue. stop() wakes that thread through an
 * eventfd and joins it. The thread uses the descriptor, buffers and converter without a lock, so
 * closeDevice() may run only after stop(). probe() works on a descriptor of its own.
 */
#include "platform/capture/V4L2Camera.h"

#include "platform/core/Strings.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace zv {

namespace {

// Repeats a call that a signal interrupted; any other failure returns -1 with errno left for the
// caller.
int xioctl(int fd, unsigned long request, void *arg)
{
    int r;
    do
        r = ioctl(fd, request, arg);
    while (r == -1 && errno == EINTR);
    return r;
}

// The formats that Converter can read, used both to filter what probe() lists and to check what
// open() was granted.
bool usable(std::uint32_t fourcc) { return fourcc == V4L2_PIX_FMT_YUYV || fourcc == V4L2_PIX_FMT_MJPEG; }

} // namespace

// Keeps the decoder and the scaler from frame to frame. open() fills in the members, and
// afterwards the capture thread is the one that uses them.
struct V4L2Camera::Converter {
    AVCodecContext *decoder = nullptr;  // MJPEG only
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    SwsContext *sws = nullptr;
    ~Converter()
    {
        // These functions accept null, so a converter that a failing open() left half filled is
        // released too.
        sws_freeContext(sws);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&decoder);
    }
    // Into a BGRX image of the frame size; a null image for a frame that cannot be decoded.
    QImage convert(const std::uint8_t *data, std::size_t length, std::uint32_t format, QSize size,
                   std::uint32_t bytesPerLine)
    {
        const std::uint8_t *planes[4] = {data, nullptr, nullptr, nullptr};
        int strides[4] = {int(bytesPerLine), 0, 0, 0};
        AVPixelFormat from = AV_PIX_FMT_YUYV422;
        int w = size.width(), h = size.height();
        if (format == V4L2_PIX_FMT_MJPEG) {
            if (length > std::size_t(INT_MAX))
                return {};
            // The packet only borrows the mapped buffer, which must therefore stay dequeued until
            // convert() returns.
            packet->data = const_cast<std::uint8_t *>(data);
            packet->size = int(length);
            if (avcodec_send_packet(decoder, packet) < 0 || avcodec_receive_frame(decoder, frame) < 0)
                return {};
            for (int i = 0; i < 4; ++i) {
                planes[i] = frame->data[i];
                strides[i] = frame->linesize[i];
            }
            // The JPEG data decides the pixel format and size, which may differ from the
            // negotiated ones; the scaler below evens that out.
            from = AVPixelFormat(frame->format);
            w = frame->width;
            h = frame->height;
        } else if (length < std::size_t(bytesPerLine) * std::size_t(h)) {
            // A short YUYV frame is dropped, since the scaler would read past its data: 640x480 at
            // 1280 bytes a row needs 614400 bytes.
            return {};
        }
        // Returns the same context while the parameters stay equal, and otherwise frees it and
        // makes another, so the result has to be stored back in sws.
        sws = sws_getCachedContext(sws, w, h, from, size.width(), size.height(), AV_PIX_FMT_BGRA,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws)
            return {};
        QImage out(size, QImage::Format_RGB32);
        std::uint8_t *dst[4] = {out.bits(), nullptr, nullptr, nullptr};
        int dstStride[4] = {int(out.bytesPerLine()), 0, 0, 0};
        sws_scale(sws, planes, strides, 0, h, dst, dstStride);
        // The planes point into the decoded frame, so it can be released only after sws_scale has
        // read them.
        if (format == V4L2_PIX_FMT_MJPEG)
            av_frame_unref(frame);
        return out;
    }
};

// A node that cannot be opened or queried yields a Probe without capture or sizes. Only discrete
// sizes are listed, so a camera that reports a stepwise range gets none.
V4L2Camera::Probe V4L2Camera::probe(const QString &devnode)
{
    Probe p;
    const int fd = ::open(devnode.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return p;
    v4l2_capability cap{};
    if (xioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
        // device_caps describes this node alone, while capabilities covers the whole physical
        // device and could make a node without video look like a camera.
        const std::uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        p.capture = (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
        p.card = QString::fromUtf8(reinterpret_cast<const char *>(cap.card));
        // The driver ends the list with an error; the limit of 64 bounds the loop if it does not.
        for (std::uint32_t i = 0; p.capture && i < 64; ++i) {
            v4l2_fmtdesc fmt{};
            fmt.index = i;
            fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            if (xioctl(fd, VIDIOC_ENUM_FMT, &fmt) != 0)
                break;
            if (!usable(fmt.pixelformat))
                continue;
            for (std::uint32_t j = 0; j < 64; ++j) {
                v4l2_frmsizeenum size{};
                size.index = j;
                size.pixel_format = fmt.pixelformat;
                if (xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0 || size.type != V4L2_FRMSIZE_TYPE_DISCRETE)
                    break;
                const QSize s(int(size.discrete.width), int(size.discrete.height));
                // MJPEG and YUYV often offer the same sizes, so each is kept once, in the order
                // first seen.
                if (std::find(p.sizes.begin(), p.sizes.end(), s) == p.sizes.end())
                    p.sizes.push_back(s);
            }
        }
    }
    ::close(fd);
    return p;
}

V4L2Camera::V4L2Camera(QString devnode, QSize preferred, QString name)
    : m_devnode(std::move(devnode)), m_preferred(preferred), m_name(std::move(name))
{
}

V4L2Camera::~V4L2Camera()
{
    stop();
    closeDevice();
}

MaybeError V4L2Camera::open()
{
    // Copies errno before the other calls can change it, then has closeDevice() undo whatever
    // open() had reached, so a failed open() leaves no descriptor or mapping behind.
    auto fail = [this](const QString &what) {
        // The window tells the user how to fix a camera that is not theirs to open or held by another
        // program; every other failure is just "cannot be opened".
        const int why = errno;
        const int code = why == EACCES || why == EPERM ? kCaptureDeviceDenied
                         : why == EBUSY                ? kCaptureDeviceBusy
                                                       : kCaptureDeviceUnavailable;
        Error e = captureError(code, QStringLiteral("%1: %2 (%3)").arg(m_devnode, what, QString::fromLocal8Bit(std::strerror(why))));
        e.userText = localized("The camera “%1” cannot be used.").arg(m_name.isEmpty() ? m_devnode : m_name);
        closeDevice();
        return e;
    };
    m_fd = ::open(m_devnode.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return fail(QStringLiteral("cannot be opened"));
    // The size nearest to the preferred one, MJPEG first at large sizes (YUYV of a USB 2 camera rarely
    // reaches more than a few frames per second there).
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Starts from the camera's current format, so its current size stays in place when no
    // preferred size is given.
    if (xioctl(m_fd, VIDIOC_G_FMT, &fmt) != 0)
        return fail(QStringLiteral("VIDIOC_G_FMT"));
    if (m_preferred.isValid() && !m_preferred.isEmpty()) {
        fmt.fmt.pix.width = std::uint32_t(m_preferred.width());
        fmt.fmt.pix.height = std::uint32_t(m_preferred.height());
    }
    bool set = false;
    for (std::uint32_t fourcc : {std::uint32_t(V4L2_PIX_FMT_MJPEG), std::uint32_t(V4L2_PIX_FMT_YUYV)}) {
        fmt.fmt.pix.pixelformat = fourcc;
        fmt.fmt.pix.field = V4L2_FIELD_ANY;
        // A driver may change the request instead of refusing it, so the format it wrote back is
        // what counts. Asking for MJPEG and being given YUYV is accepted, and size and row length
        // are read from the same answer.
        if (xioctl(m_fd, VIDIOC_S_FMT, &fmt) == 0 && usable(fmt.fmt.pix.pixelformat)) {
            set = true;
            break;
        }
    }
    if (!set)
        return fail(QStringLiteral("offers neither MJPEG nor YUYV"));
    m_pixelFormat = fmt.fmt.pix.pixelformat;
    m_size = QSize(int(fmt.fmt.pix.width), int(fmt.fmt.pix.height));
    // Where the driver gives no row length, YUYV's two bytes per pixel are assumed: 640 pixels
    // make 1280 bytes. MJPEG frames take their strides from the decoder.
    m_bytesPerLine = fmt.fmt.pix.bytesperline ? fmt.fmt.pix.bytesperline : fmt.fmt.pix.width * 2;

    v4l2_requestbuffers req{};
    req.count = 4;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    // The driver may grant another count than 4; with at least two, one can fill while the other
    // is being converted.
    if (xioctl(m_fd, VIDIOC_REQBUFS, &req) != 0 || req.count < 2)
        return fail(QStringLiteral("VIDIOC_REQBUFS"));
    for (std::uint32_t i = 0; i < req.count; ++i) {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = i;
        if (xioctl(m_fd, VIDIOC_QUERYBUF, &buf) != 0)
            return fail(QStringLiteral("VIDIOC_QUERYBUF"));
        void *data = mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, buf.m.offset);
        if (data == MAP_FAILED)
            return fail(QStringLiteral("mmap"));
        // Stored as soon as it is mapped, so that closeDevice() unmaps it if a later step fails.
        // The position equals the driver's buffer index, which run() uses for the lookup.
        m_buffers.push_back(Buffer{data, buf.length});
    }
    m_converter = std::make_unique<Converter>();
    m_converter->frame = av_frame_alloc();
    m_converter->packet = av_packet_alloc();
    if (m_pixelFormat == V4L2_PIX_FMT_MJPEG) {
        const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
        m_converter->decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!m_converter->decoder || avcodec_open2(m_converter->decoder, codec, nullptr) < 0)
            return fail(QStringLiteral("no MJPEG decoder"));
    }
    return std::nullopt;
}

// Undoes open() from any stage and may be called again, since it leaves the list empty and the
// descriptor at -1.
void V4L2Camera::closeDevice()
{
    for (const Buffer &b : m_buffers)
        munmap(b.data, b.length);
    m_buffers.clear();
    m_converter.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void V4L2Camera::start(double fps, VideoHandler onFrame, FailureHandler onFailure)
{
    stop();
    // Without an open device this returns quietly and neither handler is ever called.
    if (m_fd < 0)
        return;
    if (fps > 0) {
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // The interval is a fraction in seconds, and scaling both parts by 1000 keeps fractional
        // rates: 7.5 fps becomes 1000/7500.
        parm.parm.capture.timeperframe.numerator = 1000;
        parm.parm.capture.timeperframe.denominator = std::uint32_t(fps * 1000);
        xioctl(m_fd, VIDIOC_S_PARM, &parm);  // a camera without frame-rate control keeps its own
    }
    // The stop() above has just set this flag, so it must be cleared before the thread starts or
    // the loop would end at once.
    m_stopping = false;
    m_wakeFd = eventfd(0, EFD_CLOEXEC);
    m_thread = std::thread([this, onFrame = std::move(onFrame), onFailure = std::move(onFailure)] {
        run(onFrame, onFailure);
    });
}

void V4L2Camera::run(VideoHandler onFrame, FailureHandler onFailure)
{
    // Each use is followed by leaving run() or its loop, so onFailure is called at most once per
    // start.
    auto lost = [&](const char *what) {
        Error e = captureError(kCaptureDeviceLost, QStringLiteral("%1: %2 (%3)")
                                                       .arg(m_devnode, QString::fromLatin1(what),
                                                            QString::fromLocal8Bit(std::strerror(errno))));
        e.userText = localized("The camera “%1” was disconnected.").arg(m_name.isEmpty() ? m_devnode : m_name);
        onFailure(e);
    };
    // The driver fills only queued buffers, so all of them are handed over before streaming
    // begins.
    for (std::uint32_t i = 0; i < m_buffers.size(); ++i) {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = i;
        if (xioctl(m_fd, VIDIOC_QBUF, &buf) != 0)
            return lost("VIDIOC_QBUF");
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(m_fd, VIDIOC_STREAMON, &type) != 0)
        return lost("VIDIOC_STREAMON");
    while (!m_stopping) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        // Polling the eventfd as well lets stop() end the wait at once instead of after up to two
        // seconds.
        const int r = poll(fds, 2, 2000);
        if (m_stopping)
            break;
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))) {
            lost("poll");
            break;
        }
        if (r == 0)
            continue;  // a camera may pause while it adjusts exposure
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        if (xioctl(m_fd, VIDIOC_DQBUF, &buf) != 0) {
            // The descriptor is non-blocking, so a wake-up with no frame ready ends here and is no
            // failure.
            if (errno == EAGAIN)
                continue;
            lost("VIDIOC_DQBUF");
            break;
        }
        // Taken before the conversion, so that decoding time does not shift the stamp.
        const double stamp = captureNow();
        // A frame the driver marks as damaged is not delivered, but its buffer still goes back to
        // the queue below.
        if (buf.index < m_buffers.size() && !(buf.flags & V4L2_BUF_FLAG_ERROR)) {
            const std::size_t used = std::min<std::size_t>(buf.bytesused, m_buffers[buf.index].length);
            QImage image = m_converter->convert(static_cast<const std::uint8_t *>(m_buffers[buf.index].data), used,
                                                m_pixelFormat, m_size, m_bytesPerLine);
            if (!image.isNull())
                onFrame(VideoFrame{PixelBuffer::fromImage(image), stamp});
        }
        // The converted image has its own memory, so the buffer can be refilled now. Skipping this
        // for dropped frames would leave the driver without buffers after a few of them.
        if (xioctl(m_fd, VIDIOC_QBUF, &buf) != 0) {
            lost("VIDIOC_QBUF");
            break;
        }
    }
    // Also takes every buffer off the driver's queue, so that the next start() can queue them all
    // again.
    xioctl(m_fd, VIDIOC_STREAMOFF, &type);
}

// The flag is set before the wake-up so that the thread sees it when poll returns, and the eventfd
// is closed only after the join because the thread polls it. With no thread running this does no
// harm, but a handler must not call it, as the thread would join itself.
void V4L2Camera::stop()
{
    m_stopping = true;
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(m_wakeFd, &one, sizeof one);
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    m_wakeFd = -1;
}

} // namespace zv
