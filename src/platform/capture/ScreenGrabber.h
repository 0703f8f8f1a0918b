#pragma once
// Screen and region back end: grabs a rectangle of the root window through MIT-SHM (the server writes
// straight into shared memory, one copy into the frame), on a thread of its own, at the asked rate.
// The cursor is drawn in when asked for (CursorOverlay). About once a second the grabber checks that its
// monitor is still connected with the same bounds; when it is not (or the X connection breaks) it
// reports kCaptureDisplayGone through onFailure and stops delivering.
#include <QRect>

#include <atomic>
#include <QImage>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/capture/Displays.h"
#include "platform/capture/VideoSource.h"

namespace zv {

class XConnection;

class ScreenGrabber final : public VideoSource {
public:
    // displayId as Displays names it (0: main display); area in root-window pixels, a null rectangle for
    // the whole display. The area is clipped to the display at open().
    ScreenGrabber(std::uint32_t displayId, QRect area, bool drawCursor);
    ~ScreenGrabber() override;

    MaybeError open() override;
    QSize frameSize() const override { return m_area.size(); }
    void start(double fps, VideoHandler onFrame, FailureHandler onFailure) override;
    void stop() override;

    // The display the grabber resolved at open() (its real id also when 0 was asked for).
    const DisplayInfo &display() const { return m_display; }
    // Root pixels that frames show.
    QRect area() const { return m_area; }

    // Grabs one frame now, on the calling thread (open() first, start() not running); a null image when
    // the grab failed.
    QImage grabOnce();

private:
    void run(double fps, VideoHandler onFrame, FailureHandler onFailure);
    bool attachSegment();
    void detachSegment();
    bool displayStillThere();

    std::uint32_t m_displayId;
    QRect m_requested;
    bool m_drawCursor;
    DisplayInfo m_display;
    QRect m_area;
    std::unique_ptr<XConnection> m_conn;
    struct Shm;
    std::unique_ptr<Shm> m_shm;
    struct Cursor;
    std::unique_ptr<Cursor> m_cursor;

    static constexpr std::size_t kPoolSize = 8;
    std::deque<QImage> m_pool;  // grabbed pictures, reused once every consumer has let go
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stopping = false;
};

} // namespace zv
