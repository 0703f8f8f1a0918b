#pragma once
// Screen and region back end: grabs a rectangle of the root window through MIT-SHM (the server writes
// straight into shared memory) on a thread of its own, at the asked rate, and delivers YUV 4:2:0 frames
// of the encoder's format converted straight from that memory (DamageConverter).
//
// Only what changed is fetched and converted: the X server reports the changed areas (XDamage on the
// root window, which takes in every drawing into it and its windows, a compositor's included) and the
// cursor's old and new place is added; a still screen costs no conversion at all. Without XDamage the
// whole area is taken at every frame. The cursor is drawn in when asked for (CursorOverlay). About once a second the grabber checks
// that its monitor is still connected with the same bounds; when it is not (or the X connection breaks)
// it reports kCaptureDisplayGone through onFailure and stops delivering.
#include <QRect>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/capture/Displays.h"
#include "platform/capture/VideoSource.h"
#include "platform/media/PixelBuffer.h"

namespace zv {

class DamageConverter;
class XConnection;

class ScreenGrabber final : public VideoSource {
public:
    // Damage: convert what the server reports as changed; EveryRow: the whole area every frame (the
    // plain conversion that the damage-based one must equal).
    enum class Changes { Damage, EveryRow };

    // displayId as Displays names it (0: main display); area in root-window pixels, a null rectangle for
    // the whole display. The area is clipped to the display at open().
    ScreenGrabber(std::uint32_t displayId, QRect area, bool drawCursor, Changes changes = Changes::Damage);
    ~ScreenGrabber() override;

    MaybeError open() override;
    QSize frameSize() const override { return m_area.size(); }
    void start(double fps, VideoHandler onFrame, FailureHandler onFailure) override;
    void stop() override;

    // The display the grabber resolved at open() (its real id also when 0 was asked for).
    const DisplayInfo &display() const { return m_display; }
    // Root pixels that frames show.
    QRect area() const { return m_area; }
    // Whether the server reports changes, so that only they are converted.
    bool tracksDamage() const { return m_damage != nullptr; }

    // Grabs one frame now, on the calling thread (open() first, start() not running); a null buffer
    // when the grab failed.
    PixelBuffer grabOnce();

private:
    void run(double fps, VideoHandler onFrame, FailureHandler onFailure);
    bool attachSegment();
    void detachSegment();
    bool openDamage();
    void markDamage();
    void markCursor();
    bool fetchMarkedRows();
    bool displayStillThere();

    std::uint32_t m_displayId;
    QRect m_requested;
    bool m_drawCursor;
    Changes m_changes;
    DisplayInfo m_display;
    QRect m_area;
    std::unique_ptr<XConnection> m_conn;
    struct Shm;
    std::unique_ptr<Shm> m_shm;
    struct Cursor;
    std::unique_ptr<Cursor> m_cursor;
    struct Damage;
    std::unique_ptr<Damage> m_damage;
    std::unique_ptr<DamageConverter> m_converter;

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stopping = false;
};

} // namespace zv
