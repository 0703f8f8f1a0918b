/*
 * Grabs an area of the screen into shared memory and converts it to PixelBuffers, working only on
 * rows marked as changed. open must succeed first, as it prepares the connection, area, segment
 * and converter. Each grabOnce then marks rows, has the server write them into the segment, draws
 * the cursor and converts. start repeats this at a frame rate on a thread that stop joins. The
 * connection and segment have no lock, so grabOnce must not be called from elsewhere while that
 * thread runs.
 */
#include "platform/capture/ScreenGrabber.h"

#include "platform/core/Strings.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <QImage>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "platform/capture/CursorOverlay.h"
#include "platform/capture/DamageConverter.h"
#include "platform/x11/XConnection.h"

namespace zv {

// One System V segment seen from both sides: data is this process's mapping, seg the id under
// which the X server attached it.
struct ScreenGrabber::Shm {
    int id = -1;
    void *data = nullptr;
    xcb_shm_seg_t seg = 0;
    std::size_t size = 0;
};

struct ScreenGrabber::Cursor {
    CursorOverlay overlay;
    bool shown = false;  // located at the last grab
};

struct ScreenGrabber::Damage {
    xcb_damage_damage_t id = 0;
    xcb_xfixes_region_t region = 0;  // where the changes are fetched into
};

ScreenGrabber::ScreenGrabber(std::uint32_t displayId, QRect area, bool drawCursor, Changes changes)
    : m_displayId(displayId), m_requested(area), m_drawCursor(drawCursor), m_changes(changes)
{
}

ScreenGrabber::~ScreenGrabber()
{
    // The thread uses the connection and the segment, so it must have ended before either is
    // released.
    stop();
    if (m_damage && m_conn && m_conn->isAlive()) {
        xcb_damage_destroy(m_conn->get(), m_damage->id);
        xcb_xfixes_destroy_region(m_conn->get(), m_damage->region);
    }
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
    // The segment size, the strides and the RGB32 image all count on four bytes per pixel.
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
    // Cursor and damage tracking are optional: if either cannot be set up its pointer stays null,
    // and grabbing goes on without the cursor or with every row fetched each time.
    if (m_drawCursor) {
        m_cursor = std::make_unique<Cursor>();
        if (!m_cursor->overlay.init(*m_conn))
            m_cursor.reset();
    }
    if (m_changes == Changes::Damage && !openDamage())
        m_damage.reset();
    m_converter = std::make_unique<DamageConverter>(m_area.size(), DamageConverter::defaultThreads());
    return std::nullopt;
}

bool ScreenGrabber::openDamage()
{
    xcb_connection_t *c = m_conn->get();
    if (!m_conn->hasExtension(&xcb_damage_id) || !m_conn->hasExtension(&xcb_xfixes_id))
        return false;
    // Both versions must be asked for before either extension is used; regions need XFixes 2.
    auto fixes = xreply(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
    auto damage = xreply(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    if (!fixes || fixes->major_version < 2 || !damage)
        return false;
    auto d = std::make_unique<Damage>();
    d->region = xcb_generate_id(c);
    // The checked form waits for the server's verdict, so a failure is caught here instead of
    // arriving later among the events.
    if (xcb_generic_error_t *err = xcb_request_check(c, xcb_xfixes_create_region_checked(c, d->region, 0, nullptr))) {
        std::free(err);
        return false;
    }
    d->id = xcb_generate_id(c);
    // Changes anywhere on the root window, its child windows' included. The server then notes each
    // change into the object's region, which the grabber empties at every frame.
    if (xcb_generic_error_t *err =
            xcb_request_check(c, xcb_damage_create_checked(c, d->id, m_conn->root(), XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY))) {
        std::free(err);
        xcb_xfixes_destroy_region(c, d->region);
        return false;
    }
    m_damage = std::move(d);
    return true;
}

bool ScreenGrabber::attachSegment()
{
    auto shm = std::make_unique<Shm>();
    // Rows are packed without padding: a 1920x1080 area takes 1920 * 1080 * 4 = 8294400 bytes.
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
    // Waits until the server has handled the attach. Removing the segment id before that could
    // make the attach fail.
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
        // The detach has no reply to wait for, so the flush is what sends it on its way.
        xcb_shm_detach(m_conn->get(), m_shm->seg);
        xcb_flush(m_conn->get());
    }
    shmdt(m_shm->data);
    m_shm.reset();
}

// Gives a null buffer before open or when a fetch fails; run takes that as a cue to check the
// display.
PixelBuffer ScreenGrabber::grabOnce()
{
    if (!m_conn || !m_shm)
        return {};
    if (!m_damage)
        m_converter->markAll();
    // The changes are taken before the picture: what changes after this shows in the picture and is
    // reported again next time, so nothing is missed.
    if (m_damage)
        markDamage();
    if (m_cursor)
        markCursor();
    if (!fetchMarkedRows())
        return {};
    const int stride = m_area.width() * 4;
    auto *pixels = static_cast<std::uint8_t *>(m_shm->data);
    if (m_cursor && m_cursor->shown) {
        // Drawn into the grabbed rows themselves. Rows that are not fetched this time are not converted
        // either, and are fetched afresh before they are.
        QImage picture(pixels, m_area.width(), m_area.height(), stride, QImage::Format_RGB32);
        m_cursor->overlay.drawInto(picture);
    }
    return m_converter->convert(pixels, stride);
}

void ScreenGrabber::markDamage()
{
    xcb_connection_t *c = m_conn->get();
    // The server announces each new change once; the region itself is read below, so the notices (and
    // any error) only need to leave the queue.
    while (xcb_generic_event_t *event = xcb_poll_for_event(c))
        std::free(event);
    // With no repair region given, all the damage moves into our region and the object is emptied
    // in one step, so no change can fall between reading and clearing.
    xcb_damage_subtract(c, m_damage->id, XCB_NONE, m_damage->region);
    auto reply = xreply(xcb_xfixes_fetch_region_reply(c, xcb_xfixes_fetch_region(c, m_damage->region), nullptr));
    // Without the region the changes are unknown, and they are already cleared on the server, so
    // every row is fetched.
    if (!reply) {
        m_converter->markAll();
        return;
    }
    const xcb_rectangle_t *rects = xcb_xfixes_fetch_region_rectangles(reply.get());
    const int count = xcb_xfixes_fetch_region_rectangles_length(reply.get());
    for (int i = 0; i < count; ++i) {
        // Damage comes in root coordinates, the converter counts rows from the area's top. For an
        // area starting at y 100, a change at y 90 of height 30 is clipped to 100 to 119 and marks
        // rows 0 up to, not including, 20.
        const QRect changed = QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height).intersected(m_area);
        if (!changed.isEmpty())
            m_converter->markRows(changed.top() - m_area.top(), changed.bottom() + 1 - m_area.top());
    }
}

void ScreenGrabber::markCursor()
{
    const QRect picture(QPoint(0, 0), m_area.size());
    // Both places matter: the old rows are fetched again to erase the cursor, the new ones to draw
    // it on fresh pixels.
    const QRect before = m_cursor->shown ? m_cursor->overlay.rect().intersected(picture) : QRect();
    // Read before locate, which may bring in a new cursor image. A changed serial marks the rows
    // even when the cursor has not moved.
    const std::uint32_t serialBefore = m_cursor->overlay.serial();
    m_cursor->shown = m_cursor->overlay.locate(m_area.topLeft());
    const QRect after = m_cursor->shown ? m_cursor->overlay.rect().intersected(picture) : QRect();
    if (before == after && m_cursor->overlay.serial() == serialBefore)
        return;
    for (const QRect &r : {before, after})
        if (!r.isEmpty())
            m_converter->markRows(r.top(), r.bottom() + 1);
}

bool ScreenGrabber::fetchMarkedRows()
{
    xcb_connection_t *c = m_conn->get();
    const std::uint32_t stride = std::uint32_t(m_area.width()) * 4;
    // For a 1920 wide area the span 100 to 150 asks for 50 rows and lands at byte 100 * 7680 =
    // 768000.
    std::vector<xcb_shm_get_image_cookie_t> cookies;
    // Each run of rows lands at its own place in the segment, the requests sent together.
    for (const auto &[top, bottom] : m_converter->markedSpans())
        cookies.push_back(xcb_shm_get_image(c, m_conn->root(), std::int16_t(m_area.x()), std::int16_t(m_area.y() + top),
                                            std::uint16_t(m_area.width()), std::uint16_t(bottom - top), ~0u,
                                            XCB_IMAGE_FORMAT_Z_PIXMAP, m_shm->seg, std::uint32_t(top) * stride));
    bool complete = true;
    // Each reply is collected even after a failure, so none stays queued. Waiting also ensures
    // that the server has finished writing before the pixels are read.
    for (xcb_shm_get_image_cookie_t cookie : cookies) {
        xcb_generic_error_t *err = nullptr;
        auto reply = xreply(xcb_shm_get_image_reply(c, cookie, &err));
        if (!reply) {
            std::free(err);
            complete = false;
        }
    }
    return complete;
}

bool ScreenGrabber::displayStillThere()
{
    if (!m_conn->isAlive())
        return false;
    auto now = Displays::find(*m_conn, m_display.id);
    // A monitor can remain but move or shrink. The area was fixed in open, so it must still fit
    // wholly inside.
    return now && now->bounds.contains(m_area);
}

void ScreenGrabber::start(double fps, VideoHandler onFrame, FailureHandler onFailure)
{
    // Assigning to a std::thread that is still joinable would terminate the program, so an earlier
    // run is ended first.
    stop();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = false;
    }
    // Both handlers are called on this thread, so neither may call stop, which would make the
    // thread join itself.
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
            // Slot times are counted from begin, so small delays do not add up. Slot 0 is due at
            // once, and stop ends the wait early.
            if (m_cv.wait_until(lock, begin + period * slot, [this] { return m_stopping; }))
                return;
        }
        const auto now = clock::now();
        // A slot missed because the machine was busy is skipped rather than grabbed late twice.
        const std::int64_t due = (now - begin) / period;
        // At 25 fps a slot is 40 ms. If the grab of slot 1 ends at 130 ms, the wait for slot 2
        // returns at once, due is 3 and the next slot is 4, at 160 ms: slots 2 and 3 share one
        // grab.
        slot = due + 1;
        // Taken before the grab, so the time spent fetching and converting does not shift the
        // frame.
        const double stamp = captureNow();
        const PixelBuffer picture = grabOnce();
        // The check costs a round trip, so it runs about once a second, or at once after a failed
        // grab. If the display is still there, the failed frame is dropped and the loop goes on.
        if (picture.isNull() || now - lastCheck >= std::chrono::seconds(1)) {
            lastCheck = now;
            if (!displayStillThere()) {
                Error gone = captureError(kCaptureDisplayGone,
                                          QStringLiteral("Display %1 was disconnected").arg(m_display.name));
                gone.userText = localized("The recorded screen was disconnected.");
                onFailure(gone);
                return;
            }
        }
        if (!picture.isNull())
            onFrame(VideoFrame{picture, stamp});
    }
}

void ScreenGrabber::stop()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex, so the change cannot slip in between the thread's test of the flag
        // and its sleep, where the notification would be lost.
        m_stopping = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace zv
