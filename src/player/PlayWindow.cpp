/*
 * Builds the player window, opens a recording in an engine and turns buttons, keys and pointer
 * moves into playback. The constructor creates the views without an engine; setFileURL makes one,
 * connects its signals and fits the window to the video. Play and speed changes go through
 * transportStep and applyStep, while the engine's periodic observer keeps the timeline and the
 * play button current. m_rate holds the chosen speed even while the engine's own rate is 0. A
 * non-empty m_failure blocks the transport until another file is opened.
 */
#include "player/PlayWindow.h"

#include "services/windows/WindowMenu.h"
#include "platform/core/Strings.h"
#include "platform/core/UserDefaults.h"
#include "player/FileReveal.h"
#include "player/PlayerView.h"
#include "player/PromptAlertWindow.h"
#include "player/export/PlaySettingPanel.h"
#include "player/playback/MpvMoviePlayer.h"
#include "ui/alerts/AlertWindow.h"
#include "ui/base/KitImages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <cmath>

namespace zv {

namespace {

const QString kTipKey = QStringLiteral("playwindowAlertKey");

// Built on first use and returned by reference, so that setEngineMaker can replace it.
PlayWindow::EngineMaker &engineMaker()
{
    static PlayWindow::EngineMaker maker = [] { return std::make_unique<MpvMoviePlayer>(); };
    return maker;
}

void setBackground(QWidget *view, const QColor &color)
{
    // A plain child widget does not paint its palette's Window colour unless this is on.
    view->setAutoFillBackground(true);
    QPalette pal = view->palette();
    pal.setColor(QPalette::Window, color);
    view->setPalette(pal);
}

QLabel *whiteLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    return label;
}

QPushButton *flatButton(QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(24, 24));
    // layoutViews counts on this width of 36 when it spaces the buttons.
    button->setFixedSize(36, 36);
    return button;
}

} // namespace

// An empty maker brings back the mpv engine. Windows already playing keep their engine, since the
// maker is called only in setFileURL.
void PlayWindow::setEngineMaker(EngineMaker maker)
{
    engineMaker() = maker ? std::move(maker) : [] { return std::make_unique<MpvMoviePlayer>(); };
}

std::shared_ptr<PlayWindow> PlayWindow::windowWithFile(const QString &fileURL)
{
    return windowWithFile(fileURL, AppContext::program());
}

std::shared_ptr<PlayWindow> PlayWindow::windowWithFile(const QString &fileURL, const AppContext &context)
{
    // The deleter defers destruction to the event loop. The last owner may then let go inside one
    // of the window's own callbacks, such as the one closeCompletion runs, while the window's code
    // is still on the stack.
    std::shared_ptr<PlayWindow> window(new PlayWindow(context), [](PlayWindow *w) { w->deleteLater(); });
    window->setFileURL(fileURL);
    return window;
}

PlayWindow::PlayWindow(const AppContext &context) : QWidget(nullptr), m_context(context)
{
    awakeFromNib();
}

PlayWindow::~PlayWindow()
{
    // Does nothing if closeEvent has already torn the window down; otherwise it stops the engine
    // and the polling here.
    tearDown();
    // The export panel filters the bar's and the window's events: it goes while both are still whole,
    // before QWidget's destructor takes the children down (and sends their last events).
    delete PlaySettingPanel::of(this);
}

// --- loading ----------------------------------------------------------------------------------------------

void PlayWindow::awakeFromNib()
{
    // The shared pointer owns the window. If Qt deleted it on close as well, it would be destroyed
    // twice.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumSize(660, 220);
    resize(960, 600);
    setBackground(this, QColor(0, 0, 0, 178));
    // Without tracking, Qt sends mouse moves only while a button is held.
    setMouseTracking(true);

    m_playView = new PlayerView(this);
    m_playView->setMouseTracking(true);

    m_titleBarView = new QWidget(m_playView);
    setBackground(m_titleBarView, QColor(0, 0, 0, 128));
    // Clicks and moves pass through the strip to the view beneath.
    m_titleBarView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_titleLbl = whiteLabel(m_titleBarView);
    m_titleLbl->setAlignment(Qt::AlignCenter);
    m_titleLbl->setTextInteractionFlags(Qt::NoTextInteraction);
    m_titleLbl->setText(windowTitle());
    m_context.windowMenu.addWindowsItem(this, m_titleLbl->text());

    loadSettingView();

    // Pointer tracking: moves inside the program come through the event filter; moves elsewhere on the
    // desktop are seen by polling the pointer 30 times a second.
    qApp->installEventFilter(this);
    m_pointerPoll.setInterval(33);
    m_lastPolled = QCursor::pos();
    connect(&m_pointerPoll, &QTimer::timeout, this, [this] {
        const QPoint pos = QCursor::pos();
        // A pointer at rest costs nothing more than this comparison.
        if (pos == m_lastPolled)
            return;
        m_lastPolled = pos;
        trackPointer(pos);
    });
    m_pointerPoll.start();

    // The first player window the user ever opens points at the folder button once.
    UserDefaults &defaults = m_context.defaults;
    // The key is stored right away, not when the bubble appears a second later, so a second window
    // opened in between does not show the tip again.
    if (!defaults.contains(kTipKey)) {
        Dispatch::after(1.0, this, [this] {
            QPointer<AlertWindow> bubble = AlertWindow::window();
            bubble->setAlertString(localized("The video has been saved. \nClick here to show it in the file manager."));
            bubble->setHander([] {});
            bubble->showForView(m_showFolderBtn);
        });
        defaults.setObject(kTipKey, QStringLiteral("YES"));
        defaults.synchronize();
    }
    // The keys are the window's own (Space, the arrows, Escape): no button takes the focus from it, so
    // Space never presses the button that happens to have it.
    for (QWidget *child : findChildren<QWidget *>())
        child->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(Qt::StrongFocus);
    layoutViews();
}

void PlayWindow::loadSettingView()
{
    // Its translucent, rounded background `settingBG` is the export panel's.
    m_settingCV = new QWidget(this);

    m_playBtn = flatButton(m_settingCV);
    m_prePlayBtn = flatButton(m_settingCV);
    m_reseveBtn = flatButton(m_settingCV);
    m_showFolderBtn = flatButton(m_settingCV);
    // White on the dark bar while they work, dimmed while they do not.
    kit::setButtonImage(m_prePlayBtn, QStringLiteral("play_ic_forward"));
    kit::setButtonImage(m_reseveBtn, QStringLiteral("play_ic_backward"));
    kit::setButtonImage(m_showFolderBtn, QStringLiteral("play_ic_folder"));
    m_showFolderBtn->setToolTip(localized("Show in File Manager"));
    // The buttons call the same actions as the keys, so the checks live in the actions and not
    // here.
    connect(m_playBtn, &QPushButton::clicked, this, [this] { playAction(); });
    connect(m_prePlayBtn, &QPushButton::clicked, this, [this] { prePlayAction(); });
    connect(m_reseveBtn, &QPushButton::clicked, this, [this] { reservePlayAction(); });
    connect(m_showFolderBtn, &QPushButton::clicked, this, [this] { openInFinder(); });

    m_prePlayLbl = whiteLabel(m_settingCV);
    m_reseveLbl = whiteLabel(m_settingCV);
    // The speed badges stay hidden until showAlert picks one of them.
    m_prePlayLbl->hide();
    m_reseveLbl->hide();

    m_timeLineLbl = whiteLabel(m_settingCV);
    // Placeholder until the first redraw with a player, and again after a failure.
    m_timeLineLbl->setText(QStringLiteral("--:--/--:--"));
    m_touchBar.timeText = m_timeLineLbl->text();

    // The timeline band over the bottom of the picture. Its track reaches 10 points past both window
    // edges, so a position's knob lies exactly under the pointer that scrubs to it.
    m_timeLineCV = new QWidget(m_playView);
    m_timeLineCV->setMouseTracking(true);
    m_timeLineView = new QWidget(m_timeLineCV);
    m_timeLineView->resize(100, 6); // thin until the pointer comes over the band
    setBackground(m_timeLineView, QColor(255, 255, 255, 77));
    m_timeLineView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timeLineProgressView = new QWidget(m_timeLineView);
    m_timeLineProgressView->setAttribute(Qt::WA_StyledBackground);
    m_timeLineSlider = new QWidget(m_timeLineCV);
    m_timeLineSlider01 = new QWidget(m_settingCV);
    for (QWidget *knob : {m_timeLineSlider, m_timeLineSlider01}) {
        knob->setAttribute(Qt::WA_StyledBackground);
        knob->setStyleSheet(QStringLiteral("background: white; border-radius: 9px;"));
        knob->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Twice the radius of 9 in the style, which makes the knob a circle.
        knob->resize(18, 18);
        knob->hide();
    }
    m_tlTimeBoxView = new QWidget(m_timeLineCV);
    m_tlTimeBoxView->setAttribute(Qt::WA_StyledBackground);
    m_tlTimeBoxView->setStyleSheet(QStringLiteral("background: rgba(0,0,0,128); border-radius: 6px;"));
    m_tlTimeBoxView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_tlTimeBoxLbl = whiteLabel(m_tlTimeBoxView);
    m_tlTimeBoxLbl->setAlignment(Qt::AlignCenter);
    // The bubble keeps this size; redraws move it sideways and change its text.
    m_tlTimeBoxView->resize(70, 20);
    m_tlTimeBoxLbl->setGeometry(0, 0, 70, 20);
    m_tlTimeBoxView->hide();

    m_failureLbl = whiteLabel(m_playView);
    m_failureLbl->setAlignment(Qt::AlignCenter);
    m_failureLbl->setWordWrap(true);
    m_failureLbl->hide();

    // Attached last, when the bar and its buttons already exist.
    PlaySettingPanel::attach(this);
}

// Places every view from the window's size alone, so it can be repeated at will. It runs once
// after the views are built and then on each resize.
void PlayWindow::layoutViews()
{
    const int w = width(), h = height();
    m_settingCV->setGeometry(0, h - kBarHeight, w, kBarHeight);
    m_playView->setGeometry(0, 0, w, std::max(0, h - kBarHeight));
    m_titleBarView->setGeometry(0, 0, w, kTitleBarHeight);
    m_titleLbl->setGeometry(80, 1, std::max(0, w - 160), kTitleBarHeight - 2);
    m_timeLineCV->setGeometry(0, m_playView->height() - kTimeLineHeight, w, kTimeLineHeight);
    // Keeps the present thickness, so a resize with the pointer over the band does not thin the
    // track.
    const int trackH = m_timeLineView->height() > 0 ? m_timeLineView->height() : 6;
    // The bottom edge stays at 38 for either thickness, matching the way trackPointer grows the
    // track upwards.
    m_timeLineView->setGeometry(-10, 38 - trackH, w + 20, trackH);
    m_tlTimeBoxView->move(m_tlTimeBoxView->x(), 4);
    m_failureLbl->setGeometry(20, 0, std::max(0, w - 40), m_playView->height());

    const int cy = (kBarHeight - 36) / 2;
    const int cx = w / 2;
    // The three buttons sit around the centre with gaps of 8. In a window 960 wide the centre is
    // 480, so backward starts at 418, play at 462 and forward at 506.
    m_reseveBtn->move(cx - 18 - 8 - 36, cy);
    m_playBtn->move(cx - 18, cy);
    m_prePlayBtn->move(cx + 18 + 8, cy);
    m_reseveLbl->setGeometry(m_reseveBtn->x() - 34, cy + 8, 32, 20);
    m_reseveLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_prePlayLbl->setGeometry(m_prePlayBtn->x() + 38, cy + 8, 32, 20);
    m_showFolderBtn->move(m_prePlayBtn->x() + 36 + 40, cy);
    m_timeLineLbl->setGeometry(m_reseveBtn->x() - 40 - 150, cy + 8, 150, 20);
    m_timeLineLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The filled part, the knobs and the bubble depend on the width, so they are placed again.
    updateTimeLineMainThread();
}

// --- opening ----------------------------------------------------------------------------------------------

void PlayWindow::setFileURL(const QString &fileURL)
{
    m_fileURL = fileURL;
    // The old engine's observer captures this window, so it is removed and the engine stopped
    // before a new one takes its place.
    if (m_player) {
        m_player->removeTimeObserver();
        m_player->stop();
    }
    m_failure.clear();
    m_notice.clear();
    m_failureLbl->hide();
    m_player = engineMaker()();
    m_playView->setPlayer(m_player.get());
    // Connected before open(), so a failure signalled during opening is not missed.
    connect(m_player.get(), &MoviePlayer::reachedEnd, this, &PlayWindow::playerItemDidReachEnd);
    connect(m_player.get(), &MoviePlayer::timeJumped, this, &PlayWindow::updateTimeLine);
    connect(m_player.get(), &MoviePlayer::failed, this, &PlayWindow::showFailure);
    connect(m_player.get(), &MoviePlayer::endedEarly, this, &PlayWindow::endedEarly);
    // A failure does not end the method: the window still gets its title and its menu entry and
    // shows the message.
    if (MaybeError error = m_player->open(fileURL))
        showFailure(*error);
    // Stays empty when the engine knows no picture size; the size rule then leaves the window as
    // it is.
    m_videoSize = m_player->videoSize();
    emit playerChanged();
    // Drives the time display and the play button while the movie runs. The callback captures
    // `this`, so tearDown has to remove it.
    m_player->addPeriodicTimeObserver(kObserverInterval, [this] {
        updateTimeLine();
        updatePlayStatus();
    });
    m_rate = 1;
    m_saveName = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    // Strips only the last suffix, so "a.b.mp4" becomes "a.b". A name such as ".mp4" leaves
    // nothing, and the time stamp serves as the title.
    QString title = QFileInfo(fileURL).completeBaseName();
    if (title.isEmpty())
        title = m_saveName;
    m_titleLbl->setText(title);
    setWindowTitle(title);
    m_context.windowMenu.changeWindowsItem(this, title);
    updateTimeLine();
    updatePlayStatus();
    // Draws once more a little later, with whatever position and duration the engine reports by
    // then.
    Dispatch::after(0.3, this, [this] { updateTimeLine(); });

    if (!m_videoSize.isEmpty()) {
        const QSize s = fixSizeWithSize(size());
        QScreen *scr = screen() ? screen() : QGuiApplication::primaryScreen();
        const QRect visible = scr ? scr->availableGeometry() : QRect();
        // Tells resizeEvent that this size has already been through the rule.
        m_fitting = true;
        resize(s);
        // Centred across the screen and placed at the top of its usable area: 960 wide on 1920
        // starts 480 from the left.
        move(visible.x() + (visible.width() - s.width()) / 2, visible.y());
        m_fitting = false;
    }
}

// Call it after setFileURL: the sound is added to the current engine, and a new engine does not
// get it by itself. The path is kept in any case, because openInFinder passes it on.
void PlayWindow::setAudioURL(const QString &soundPath)
{
    m_audioURL = soundPath;
    // An unreadable sound file leaves the movie's own sound, without a message.
    if (!soundPath.isEmpty() && m_player)
        m_player->addSound(soundPath);
}

void PlayWindow::present()
{
    show();
    raise();
    activateWindow();
    // The window handles the keys itself, so it needs the focus for Space and the arrows to
    // arrive.
    setFocus(Qt::ActiveWindowFocusReason);
}

// Only the asked width counts; the height follows from the video's aspect plus the bar. Asked for
// 960 with a 1920 by 1080 video, a bar of 60 and enough screen, it gives 540 + 60, so 960 by 600.
QSize PlayWindow::fixSize(QSize asked, QSize videoSize, int barHeight, QSize visible)
{
    if (videoSize.isEmpty())
        return asked;
    // The minimums are applied last and win over the screen. With no screen the visible size is -1
    // by -1, and the result is 660 by 220.
    const int w = std::max(660, std::min(asked.width(), visible.width()));
    const int h = std::max(220, std::min(int(std::nearbyint(double(w) / videoSize.width() * videoSize.height())) + barHeight,
                                         visible.height()));
    return QSize(w, h);
}

QSize PlayWindow::fixSizeWithSize(QSize asked) const
{
    QScreen *scr = screen() ? screen() : QGuiApplication::primaryScreen();
    const QSize visible = scr ? scr->availableGeometry().size() : QSize();
    return fixSize(asked, m_videoSize, kBarHeight, visible);
}

// m_failure is more than the message: while it is set, the play, speed and arrow actions return
// early and redraws keep forward and backward disabled.
void PlayWindow::showFailure(const Error &error)
{
    m_failure = localized("This recording cannot be played.");
    if (!error.userText.isEmpty())
        m_failure += QLatin1Char('\n') + error.userText;
    logFailure(error);
    m_failureLbl->setText(m_failure);
    m_failureLbl->show();
    m_failureLbl->raise();
    m_timeLineLbl->setText(QStringLiteral("--:--/--:--"));
    for (QPushButton *button : {m_playBtn, m_prePlayBtn, m_reseveBtn})
        button->setEnabled(false);
}

// Unlike showFailure this leaves m_failure alone, so the part that exists can still be played.
void PlayWindow::endedEarly(double at, double stated)
{
    // Negative times count as 0 and fractions are cut off: 3725.9 gives 01:02:05.
    auto clock = [](double seconds) {
        const int s = int(std::max(0.0, seconds));
        return QString::asprintf("%02d:%02d:%02d", s / 3600, s % 3600 / 60, s % 60);
    };
    m_notice = localized("This recording ends at %1, before its stated length of %2: the rest of the file is missing.")
                   .arg(clock(at), clock(stated));
    logFailure("playback", 0, QStringLiteral("%1 ends at %2 s of a stated %3 s").arg(m_fileURL).arg(at).arg(stated));
    QPointer<AlertWindow> bubble = AlertWindow::window();
    bubble->setAlertString(m_notice);
    bubble->setHander([] {});
    bubble->showForView(m_titleLbl);
}

QWidget *PlayWindow::playView() const
{
    return m_playView;
}

QString PlayWindow::failureText() const
{
    return m_failure;
}

// --- transport --------------------------------------------------------------------------------------------

double PlayWindow::playerRate() const
{
    return m_player ? m_player->rate() : 0;
}

double PlayWindow::currentTime() const
{
    const double t = m_player ? m_player->currentTime() : 0;
    // Turns NaN or infinity into 0, so the step and seek arithmetic always starts from a real
    // number.
    return std::isfinite(t) ? t : 0;
}

// NaN without a player. Comparisons such as d > 0.1 are false for it, so callers need no check of
// their own.
double PlayWindow::itemDuration() const
{
    return m_player ? m_player->duration() : std::nan("");
}

// Needs a player; callers check that first.
void PlayWindow::startPlayback()
{
    // One engine plays the picture and the separate sound: its position and rate carry both.
    m_player->setRate(m_rate);
}

void PlayWindow::applyStep(const TransportStep &step)
{
    // Stored first, because startPlayback reads m_rate and not the step.
    m_rate = step.rate;
    if (step.startsPlayback) {
        // The seek is issued before the start, so playback heads for the new position and not the
        // old one.
        if (step.seekTo)
            seekTime(*step.seekTo);
        startPlayback();
    } else {
        m_player->setRate(step.playerRate);
    }
}

void PlayWindow::playAction()
{
    // Space reaches this without going through the button, so a disabled button alone would not
    // stop it.
    if (!m_player || !m_failure.isEmpty())
        return;
    applyStep(transportStep(playerRate(), m_rate, TransportAction::Play, currentTime(), itemDuration()));
    // Play clears the speed badge, while the forward and backward actions show it.
    hiddenAlert();
    updatePlayStatus();
}

void PlayWindow::prePlayAction()
{
    if (!m_player || !m_failure.isEmpty())
        return;
    applyStep(transportStep(playerRate(), m_rate, TransportAction::Forward, currentTime(), itemDuration()));
    showAlert();
    updatePlayStatus();
}

void PlayWindow::reservePlayAction()
{
    if (!m_player || !m_failure.isEmpty())
        return;
    applyStep(transportStep(playerRate(), m_rate, TransportAction::Backward, currentTime(), itemDuration()));
    showAlert();
    updatePlayStatus();
}

void PlayWindow::showAlert()
{
    // Also cancels the previous timer, which would otherwise hide the new badge before its 2
    // seconds are over.
    hiddenAlert();
    QLabel *badge = badgeFor(m_rate) == SpeedBadge::Forward ? m_prePlayLbl : m_reseveLbl;
    badge->setText(badgeText(m_rate));
    badge->show();
    m_badgeTimer = Dispatch::after(2.0, this, [this] {
        // This timer has just fired, so its handle is cleared before hiddenAlert could try to
        // cancel it.
        m_badgeTimer = 0;
        hiddenAlert();
    });
}

void PlayWindow::hiddenAlert()
{
    if (m_badgeTimer) {
        Dispatch::cancel(m_badgeTimer);
        m_badgeTimer = 0;
    }
    m_prePlayLbl->hide();
    m_reseveLbl->hide();
}

void PlayWindow::updatePlayStatus()
{
    const bool playing = std::fabs(playerRate()) > 0.01;
    const QString name = playing ? QStringLiteral("play_ic_pause.pdf") : QStringLiteral("play_ic_play.pdf");
    // The periodic observer calls this all the time; the icon is rendered again only when it
    // changes.
    if (name != m_playImageName) {
        m_playImageName = name;
        m_playBtn->setIcon(kit::kitIcon(name, QSize(24, 24), devicePixelRatioF()));
    }
    m_touchBar.playShowsPause = playing;
    // The Touch Bar slider can be moved only while the movie stands still.
    m_touchBar.sliderEnabled = !playing;
}

void PlayWindow::openInFinder()
{
    const QStringList items = revealItemsFor(m_fileURL, m_audioURL);
    // Listeners get the list before the file manager is asked to show it.
    emit revealed(items);
    showItemsInFileManager(items);
}

// While this is set, mouse scrubbing and keys are ignored and the strips stay visible. The redraw
// hands the flag to the timeline layout.
void PlayWindow::setIsProcessGif(bool busy)
{
    m_isProcessGif = busy;
    updateTimeLine();
}

// Covers the buttons and their Touch Bar twins together. The next timeline redraw works out
// forward and backward afresh; play keeps the value given here.
void PlayWindow::setTransportEnabled(bool enabled)
{
    for (QPushButton *button : {m_prePlayBtn, m_reseveBtn, m_playBtn})
        button->setEnabled(enabled);
    m_touchBar.playEnabled = enabled;
    m_touchBar.forwardEnabled = enabled;
    m_touchBar.backwardEnabled = enabled;
}

// --- window events ----------------------------------------------------------------------------------------

void PlayWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange)
        m_isFullScreen = windowState() & Qt::WindowFullScreen;
    QWidget::changeEvent(event);
}

void PlayWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The title strip and the timeline follow the pointer from the first moment, not from its first move.
    trackPointer(QCursor::pos());
}

void PlayWindow::keyPressEvent(QKeyEvent *event)
{
    if (m_isProcessGif) {
        // Accepted although nothing is done, so the key goes no further during a GIF export.
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Space:
        // Holding Space would otherwise toggle playback over and over.
        if (!event->isAutoRepeat())
            playAction();
        break;
    case Qt::Key_Right:
        arrowSeek(kArrowSeek);
        break;
    case Qt::Key_Left:
        arrowSeek(-kArrowSeek);
        break;
    case Qt::Key_Escape:
        // Escape only leaves full screen; it does not close the window.
        if (windowState() & Qt::WindowFullScreen)
            showNormal();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// A target of -1 or less means no arrow seek is under way. With steps of 5 s from 10 s, two quick
// presses aim at 15 and then 20, even if the engine still reports 10.
void PlayWindow::arrowSeek(double by)
{
    if (!m_player || !m_failure.isEmpty())
        return;
    const double duration = itemDuration();
    // Also keeps the clamp below valid, which needs an upper bound that is a number and not under
    // 0.
    if (!std::isfinite(duration) || duration <= 0.1)
        return;
    // From where a seek still under way goes, so that quick presses add up.
    const double from = m_arrowTarget >= 0 ? m_arrowTarget : currentTime();
    m_arrowTarget = std::clamp(from + by, 0.0, duration);
    seekTime(m_arrowTarget, [self = QPointer<PlayWindow>(this), target = m_arrowTarget] {
        // Only the newest seek may clear the target. An older one finishing late finds a different
        // value and leaves it.
        if (self && self->m_arrowTarget == target)
            self->m_arrowTarget = -1;
        if (self)
            self->updateTimeLine();
    });
    updateTimeLine();
}

void PlayWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A live resize keeps the video's aspect: the size is passed through the window size rule.
    if (!m_fitting && !m_isFullScreen && !m_videoSize.isEmpty()) {
        const QSize fixed = fixSizeWithSize(size());
        if (fixed != size()) {
            // The inner resize can bring a nested resizeEvent. With the flag set, that one skips
            // the rule and only lays out the views.
            m_fitting = true;
            resize(fixed);
            m_fitting = false;
        }
    }
    // Runs on every path, so the views also follow in full screen and without a video size.
    layoutViews();
}

bool PlayWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Installed on the application, so it also sees moves over child widgets. Qt sends the same
    // move to the native window object too, which is not a widget and is skipped.
    if (event->type() == QEvent::MouseMove && watched->isWidgetType()) {
        const auto *move = static_cast<QMouseEvent *>(event);
        trackPointer(move->globalPosition().toPoint());
    }
    // The event is only observed; its receiver still gets it.
    return QWidget::eventFilter(watched, event);
}

} // namespace zv
