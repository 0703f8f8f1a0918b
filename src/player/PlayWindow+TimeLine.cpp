// The player's timeline: the redraw, pointer tracking, mouse and Touch Bar scrubbing, seeking and the
// end of the movie.
#include "player/PlayWindow.h"

#include "player/PlayerView.h"
#include "player/TimeLineLayout.h"
#include "ui/NSColor+HexString.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <cmath>

namespace zv {

// Widgets may be touched on the main thread only, so a call from another thread is queued there.
void PlayWindow::updateTimeLine()
{
    if (Dispatch::isMainThread())
        updateTimeLineMainThread();
    else
        Dispatch::main(this, [this] { updateTimeLineMainThread(); });
}

// Collects the player and window state, lets timeLineLayout compute the positions, then applies
// them to the track, both knobs, the labels and the Touch Bar state.
void PlayWindow::updateTimeLineMainThread()
{
    // The first layoutViews call comes from the constructor, before an engine exists, and ends
    // here.
    if (!m_playView || !m_player)
        return;
    ++m_redraws;
    TimeLineInput in;
    in.duration = itemDuration();
    in.currentTime = m_player->currentTime();
    in.isDraging = m_isDraging;
    in.dragDuration = m_dragDuration;
    in.windowWidth = width();
    in.trackHeight = m_timeLineView->height();
    in.bubbleWidth = m_tlTimeBoxView->width();
    in.isProcessGif = m_isProcessGif;
    const TimeLineLayout out = timeLineLayout(in);

    // After a failure the label keeps the dashes that showFailure put there.
    if (m_failure.isEmpty())
        m_timeLineLbl->setText(out.fullText);
    m_tlTimeBoxLbl->setText(out.shortText);
    m_touchBar.timeText = out.fullText;

    // Layout coordinates are y-up inside the track; the track's y-down frame puts the filled part over
    // the track's whole height, so only x matters here.
    const int x = int(out.x);
    m_timeLineProgressView->setGeometry(0, 0, x, m_timeLineView->height());
    m_timeLineProgressView->setStyleSheet(
        QStringLiteral("background: #3B99FC; border-radius: %1px;").arg(out.cornerRadius));
    m_tlTimeBoxView->move(int(out.bubbleX), m_tlTimeBoxView->y());

    // The knob's y is measured up from the track's bottom, so it is subtracted from the height: in
    // a track 10 high, a y of 3 becomes 7.
    const QPoint centreInTrack(x, m_timeLineView->height() - int(out.knobCentre.y()));
    const QPoint centreInWindow = m_timeLineView->mapTo(this, centreInTrack);
    // The knob exists twice, in the band and in the bar, because a child widget is clipped to its
    // parent. Both copies are placed from one window point, so together they look like a single
    // knob.
    const QPoint inBand = m_timeLineCV->mapFrom(this, centreInWindow);
    const QPoint inBar = m_settingCV->mapFrom(this, centreInWindow);
    // 9 is half the knob's 18 pixels, which centres it on the point.
    m_timeLineSlider->move(inBand.x() - 9, inBand.y() - 9);
    m_timeLineSlider01->move(inBar.x() - 9, inBar.y() - 9);

    const bool playable = m_failure.isEmpty();
    m_prePlayBtn->setEnabled(playable && out.forwardEnabled);
    m_reseveBtn->setEnabled(playable && out.backwardEnabled);
    // Read back from the buttons, so the Touch Bar agrees with them also after a failure.
    m_touchBar.forwardEnabled = m_prePlayBtn->isEnabled();
    m_touchBar.backwardEnabled = m_reseveBtn->isEnabled();
    m_touchBar.sliderValue = out.sliderValue;
}

void PlayWindow::setIsDraging(bool draging)
{
    m_isDraging = draging;
    m_tlTimeBoxView->setVisible(draging);
    if (draging)
        m_tlTimeBoxView->raise();
}

// The completion is dropped if the window has gone by then, and it is never called when there is
// no player. Callers may therefore capture a plain `this` in it.
void PlayWindow::seekTime(double seconds, std::function<void()> complention)
{
    if (!m_player)
        return;
    const SeekTolerance tol = seekTolerance(seconds, itemDuration());
    // The engine's one position carries the separate sound too, so the sound is at the target as soon
    // as the picture is, whether or not the seek finished.
    m_player->seek(seconds, tol.before / 300.0, tol.after / 300.0,
                   [self = QPointer<PlayWindow>(this), complention = std::move(complention)](bool) {
                       if (self && complention)
                           complention();
                   });
}

void PlayWindow::playerItemDidReachEnd()
{
    // The engine stopped itself at the end it ran into (the last frame forward, the first backward);
    // `rate` keeps the chosen speed for the next start.
    if (m_player && m_player->rate() != 0)
        m_player->setRate(0);
    updateTimeLine();
    updatePlayStatus();
}

// Limits x to the right edge, and to the left edge only on request. In a window 960 wide, 1000
// becomes 960, and -15 becomes 0 or stays -15.
int PlayWindow::pointerX(QPoint globalPos, bool atLeastZero) const
{
    int x = std::min(mapFromGlobal(globalPos).x(), width());
    return atLeastZero ? std::max(0, x) : x;
}

// Fed by the event filter, the polling timer, showEvent and mouse presses. It takes a global
// position so that all of them can share it.
void PlayWindow::trackPointer(QPoint globalPos)
{
    if (m_tornDown)
        return;
    const QPoint local = mapFromGlobal(globalPos);
    // Full screen and a running GIF export keep the strips shown wherever the pointer is.
    const bool wanted = rect().contains(local) || m_isFullScreen || m_isProcessGif;
    if (wanted && m_titleBarView->isHidden()) {
        m_titleBarView->show();
        m_timeLineCV->show();
    } else if (!wanted && !m_titleBarView->isHidden()) {
        m_titleBarView->hide();
        m_timeLineCV->hide();
    }

    for (QPushButton *button : {exportGIF, exportMP4}) {
        if (!button)
            continue;
        const bool over = button->rect().contains(button->mapFrom(this, local)) && !m_isProcessGif;
        button->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px; color: white;")
                                  .arg(colorWithHexString(over ? QStringLiteral("#4D4D4D") : QStringLiteral("#434343")).name()));
    }

    const bool overBand = m_timeLineCV->rect().contains(m_timeLineCV->mapFrom(this, local));
    // A drag keeps the track thick even when the pointer leaves the band.
    const int wantedHeight = overBand || m_isDraging ? 10 : 6;
    if (std::abs(m_timeLineView->height() - wantedHeight) > 0.1) {
        // QRect::bottom() is one less than the real edge, hence the + 1. The edge stays put and
        // the track grows upwards: from y 32 and height 6 the edge is 38, so at height 10 the
        // track starts at y 28.
        const int bottom = m_timeLineView->geometry().bottom() + 1;
        m_timeLineView->setGeometry(m_timeLineView->x(), bottom - wantedHeight, m_timeLineView->width(), wantedHeight);
        m_timeLineSlider->setVisible(wantedHeight == 10);
        m_timeLineSlider01->setVisible(wantedHeight == 10);
        if (wantedHeight == 10) {
            m_timeLineSlider->raise();
            m_timeLineSlider01->raise();
        }
        // The knob's centre depends on the track's height, so the layout is computed again.
        updateTimeLine();
    }
}

// A drag starts only on the track itself; other presses go to the base class.
void PlayWindow::mousePressEvent(QMouseEvent *event)
{
    if (m_isProcessGif || event->button() != Qt::LeftButton || !m_player)
        return QWidget::mousePressEvent(event);
    const QPoint global = event->globalPosition().toPoint();
    const QPoint inTrack = m_timeLineView->mapFrom(this, mapFromGlobal(global));
    if (!m_timeLineView->rect().contains(inTrack))
        return QWidget::mousePressEvent(event);
    const int x = pointerX(global, true);

    // Must be read before the rate is set to 0 below, or the release could not tell whether to
    // resume.
    if (std::fabs(playerRate()) > 0.1) {
        m_needRecoverPlayStatus = true;
    } else {
        m_needRecoverPlayStatus = false;
    }
    m_player->setRate(0);
    updatePlayStatus();
    // Comes before trackPointer, which reads the flag to choose the thick track.
    setIsDraging(true);
    trackPointer(global);
    const double d = itemDuration();
    // An unknown duration is NaN, which fails this comparison, so no seek is made from it.
    if (d > 0.1) {
        m_dragDuration = scrubTime(d, x, width());
        seekTime(scrubTarget(m_dragDuration));
        updateTimeLineMainThread();
    }
}

void PlayWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (m_isProcessGif || !m_isDraging || !(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    const double d = itemDuration();
    if (d > 0.1) {
        m_dragDuration = scrubTime(d, pointerX(event->globalPosition().toPoint(), true), width());
        seekTime(scrubTarget(m_dragDuration));
        updateTimeLineMainThread();
    }
}

// Seeks one last time to the release point. Playback resumes from that seek's completion, so it
// does not start at the old position; without a usable duration it resumes at once.
void PlayWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_isProcessGif || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    if (m_isDraging) {
        const double d = itemDuration();
        if (d > 0.1) {
            m_dragDuration = scrubTime(d, pointerX(event->globalPosition().toPoint(), true), width());
            seekTime(scrubTarget(m_dragDuration), [this] { resumeAfterScrub(); });
        } else {
            resumeAfterScrub();
        }
    }
    setIsDraging(false);
}

// The drag set only the engine's rate to 0. The chosen speed is still in m_rate, and startPlayback
// restores it.
void PlayWindow::resumeAfterScrub()
{
    if (m_needRecoverPlayStatus && m_player)
        startPlayback();
    updatePlayStatus();
}

void PlayWindow::progressChanged(double value)
{
    setIsDraging(true);
    const double d = itemDuration();
    if (d > 0.1) {
        // The slider's value is a percentage: 25 in a movie of 80 s gives 20 s.
        m_dragDuration = d * (value / 100);
        seekTime(scrubTarget(m_dragDuration));
    }
    updatePlayStatus();
    setIsDraging(false);
}

} // namespace zv
