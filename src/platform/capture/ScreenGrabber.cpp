#include "platform/capture/ScreenGrabber.h"

#include "platform/core/Strings.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <chrono>
#include <cstring>

#include "platform/capture/CursorOverlay.h"
#include "platform/capture/XConnection.h"

namespace zv {

struct ScreenGrabber::Shm {
    int id = -1;
    void *data = nullptr;
    xcb_shm_seg_t seg = 0;
    std::size_t size = 0;
};

struct ScreenGrabber::Cursor {
    CursorOverlay overlay;
};

ScreenGrabber::ScreenGrabber(std::uint32_t displayId, QRect area, bool drawCursor)
    : m_displayId(displayId), m_requested(area), m_drawCursor(drawCursor)
{
}

ScreenGrabber::~ScreenGrabber()
{
    stop();
    detachSegment();
}

MaybeError ScreenGrabber::open()
{
    MaybeError error;
    m_conn = XConnection::open(&error);
    if (!m_conn)
        return error;
    if (!m_conn->hasExtension(&xcb_shm_id))
        return captureError(kCaptureMissingExtension, QStringLiteral("The X server has no MIT-SHM extension"));
    const std::uint8_t depth = m_conn->screen()->root_depth;
    if (depth != 24 && depth != 32)
        return captureError(kCaptureGrabFailed, QStringLiteral("Unsupported screen depth %1").arg(depth));
    auto display = Displays::find(*m_conn, m_displayId);
    if (!display)
        return captureError(kCaptureDisplayGone, QStringLiteral("Display %1 is not connected").arg(m_displayId));
    m_display = *display;
    m_area = m_requested.isNull() ? m_display.bounds : m_requested.intersected(m_display.bounds);
    if (m_area.isEmpty())
        return captureError(kCaptureGrabFailed, QStringLiteral("The crop lies outside display %1").arg(m_display.name));
    if (!attachSegment())
        return captureError(kCaptureGrabFailed, QStringLiteral("Shared memory for the screen grab is not available"));
    if (m_drawCursor) {
        m_cursor = std::make_unique<Cursor>();
        if (!m_cursor->overlay.init(*m_conn))
            m_cursor.reset();
    }
    return std::nullopt;
}

bool ScreenGrabber::attachSegment()
{
    auto shm = std::make_unique<Shm>();
    shm->size = std::size_t(m_area.width()) * std::size_t(m_area.height()) * 4;
    shm->id = shmget(IPC_PRIVATE, shm->size, IPC_CREAT | 0600);
    if (shm->id < 0)
        return false;
    shm->data = shmat(shm->id, nullptr, 0);
    if (shm->data == reinterpret_cast<void *>(-1)) {
        shmctl(shm->id, IPC_RMID, nullptr);
        return false;
    }
    xcb_connection_t *c = m_conn->get();
    shm->seg = xcb_generate_id(c);
    xcb_generic_error_t *err = xcb_request_check(c, xcb_shm_attach_checked(c, shm->seg, shm->id, 0));
    // Marked for removal at once: the kernel frees it when both we and the server have detached, also
    // when the process dies.
    shmctl(shm->id, IPC_RMID, nullptr);
    if (err) {
        std::free(err);
        shmdt(shm->data);
        return false;
    }
    m_shm = std::move(shm);
    return true;
}

void ScreenGrabber::detachSegment()
{
    if (!m_shm)
        return;
    if (m_conn && m_conn->isAlive()) {
        xcb_shm_detach(m_conn->get(), m_shm->seg);
        xcb_flush(m_conn->get());
    }
    shmdt(m_shm->data);
    m_shm.reset();
}

QImage ScreenGrabber::grabOnce()
{
    if (!m_conn || !m_shm)
        return {};
    xcb_connection_t *c = m_conn->get();
    auto cookie = xcb_shm_get_image(c, m_conn->root(), std::int16_t(m_area.x()), std::int16_t(m_area.y()),
                                    std::uint16_t(m_area.width()), std::uint16_t(m_area.height()), ~0u,
                                    XCB_IMAGE_FORMAT_Z_PIXMAP, m_shm->seg, 0);
    xcb_generic_error_t *err = nullptr;
    auto reply = xreply(xcb_shm_get_image_reply(c, cookie, &err));
    if (!reply) {
        std::free(err);
        return {};
    }
    // A picture that no consumer holds any more is filled again: a new 8 MB image per frame would cost
    // a page fault per 4 kB on top of the copy.
    QImage *slot = nullptr;
    for (QImage &p : m_pool)
        if (p.isDetached()) {
            slot = &p;
            break;
        }
    if (!slot && m_pool.size() < kPoolSize) {
        m_pool.emplace_back(m_area.size(), QImage::Format_RGB32);
        slot = &m_pool.back();
    }
    QImage fresh;
    if (!slot) {
        fresh = QImage(m_area.size(), QImage::Format_RGB32);
        slot = &fresh;
    }
    // Written while the grabber is its only holder, so neither write copies it.
    std::memcpy(slot->bits(), m_shm->data, m_shm->size);
    if (m_cursor)
        m_cursor->overlay.drawInto(*slot, m_area.topLeft());
    QImage image = *slot;
    return image;
}

bool ScreenGrabber::displayStillThere()
{
    if (!m_conn->isAlive())
        return false;
    auto now = Displays::find(*m_conn, m_display.id);
    return now && now->bounds.contains(m_area);
}

void ScreenGrabber::start(double fps, VideoHandler onFrame, FailureHandler onFailure)
{
    stop();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = false;
    }
    m_thread = std::thread([this, fps, onFrame = std::move(onFrame), onFailure = std::move(onFailure)] {
        run(fps > 0 ? fps : 30, onFrame, onFailure);
    });
}

void ScreenGrabber::run(double fps, VideoHandler onFrame, FailureHandler onFailure)
{
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / fps));
    const auto begin = clock::now();
    auto lastCheck = begin;
    std::int64_t slot = 0;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            if (m_cv.wait_until(lock, begin + period * slot, [this] { return m_stopping; }))
                return;
        }
        const auto now = clock::now();
        // A slot missed because the machine was busy is skipped rather than grabbed late twice.
        const std::int64_t due = (now - begin) / period;
        slot = due + 1;
        const double stamp = captureNow();
        QImage image = grabOnce();
        if (image.isNull() || now - lastCheck >= std::chrono::seconds(1)) {
            lastCheck = now;
            if (!displayStillThere()) {
                Error gone = captureError(kCaptureDisplayGone,
                                          QStringLiteral("Display %1 was disconnected").arg(m_display.name));
                gone.userText = localized("The recorded screen was disconnected.");
                onFailure(gone);
                return;
            }
        }
        if (!image.isNull())
            onFrame(VideoFrame{image, stamp});
    }
}

void ScreenGrabber::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace zv
