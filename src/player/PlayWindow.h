#pragma once
// PlayWindow: the review window of one finished recording. It plays the movie (and a separate sound file
// in step with it) at 1x, 2x and 4x in either direction, draws a timeline over the bottom of the picture
// with scrubbing, shows the title and the timeline only while the pointer is over the window, reveals the
// recording's files in the file manager, and on closing shows the prompt after saving before it tells
// its owner through `complention`.
//
//   auto player = PlayWindow::windowWithFile(path);   // not shown yet
//   player->setFps(30); player->setAudioURL(sound); player->setComplention([] { ... });
//   player->present();
//
// The rules live in plain functions (PlayTransport.h, TimeLineLayout.h); the window applies them to its
// engine (MoviePlayer) and its views. Everything runs on the main thread; delayed steps go through
// Dispatch::after, guarded by the window, so none runs after the window is gone.
//
// The bottom bar `settingCV` holds the transport and the time text; the export panel adds its volume
// control and export buttons to it in loadSettingView() and sets `exportMP4`/`exportGIF`, which the
// pointer tracking lights up; `isProcessGif` (setIsProcessGif) locks the transport and the timeline
// while a GIF export runs.
#include "services/contracts/AppContext.h"
#include "services/contracts/Player.h"
#include "platform/core/Dispatch.h"
#include "player/PlayTransport.h"
#include "player/playback/MoviePlayer.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace zv {

class PlayerView;
class PromptAlertWindow;

// A stored default's boolean value as the defaults database reads a string: after blanks, an optional
// sign and zeros, "Y", "y", "T", "t" or a digit 1-9 mean true. So "YES", "yes" and "1" switch the prompt
// after saving off, while "NO" or "0" leave it on (QVariant::toBool would take "NO" as true).
bool defaultsBoolValue(const QVariant &value);

// The Touch Bar's model: no such hardware here, so only its items, texts and enables are kept.
struct PlayTouchBar {
    static QStringList defaultItemIdentifiers()
    {
        return {QStringLiteral("com.velt.screen.play.menu"), QStringLiteral("com.velt.screen.play.progress")};
    }
    QString timeText;
    double sliderValue = 0;
    bool sliderEnabled = true;
    bool playShowsPause = false;
    bool playEnabled = true;
    bool forwardEnabled = true;
    bool backwardEnabled = true;
};

class PlayWindow : public QWidget, public Player {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 60;       // the bottom bar under the movie view
    static constexpr int kTimeLineHeight = 44;  // the timeline band over the bottom of the picture
    static constexpr int kTitleBarHeight = 28;
    static constexpr double kObserverInterval = 1.0 / 30;

    using EngineMaker = std::function<std::unique_ptr<MoviePlayer>()>;
    // The engine every new window plays with (libmpv unless a test put another in).
    static void setEngineMaker(EngineMaker maker);

    // A new window on the file, not shown; released with deleteLater when the last reference goes.
    static std::shared_ptr<PlayWindow> windowWithFile(const QString &fileURL, const AppContext &context);
    static std::shared_ptr<PlayWindow> windowWithFile(const QString &fileURL); // on the program's services
    ~PlayWindow() override;

    // Player (the shell's face)
    void setFps(float fps) override { m_fps = fps; }
    void setAudioURL(const QString &soundPath) override;
    void setComplention(std::function<void()> block) override { m_complention = std::move(block); }
    void present() override;
    void autoPlay() override { playAction(); }

    void setFileURL(const QString &fileURL);
    const QString &fileURL() const { return m_fileURL; }
    const QString &audioURL() const { return m_audioURL; }
    float fps() const { return m_fps; }
    const QString &saveName() const { return m_saveName; }
    QSize videoSize() const { return m_videoSize; }
    double rate() const { return m_rate; }
    bool isFullScreen() const { return m_isFullScreen; }
    bool isProcessGif() const { return m_isProcessGif; }
    void setIsProcessGif(bool busy);
    // Play/pause, forward and backward, in the window and on the Touch Bar, on or off together (a GIF
    // export holds them off); the timeline's next redraw then limits forward and backward as usual.
    void setTransportEnabled(bool enabled);
    MoviePlayer *player() const { return m_player.get(); }
    bool hasAudioPlayer() const { return m_player && m_player->hasSeparateSound(); }
    // The error shown when the file cannot be played; empty while it plays.
    QString failureText() const;
    // The notice shown when the movie ended before the length it states; empty otherwise.
    QString noticeText() const { return m_notice; }
    // How far the arrow keys seek, in seconds.
    static constexpr double kArrowSeek = 5.0;

    // Transport
    void playAction();
    void prePlayAction();
    void reservePlayAction();
    void openInFinder();
    void showAlert();
    void hiddenAlert();
    void updatePlayStatus();
    // The window size for an asked size: the video's aspect plus the bar, inside the visible screen.
    QSize fixSizeWithSize(QSize asked) const;
    static QSize fixSize(QSize asked, QSize videoSize, int barHeight, QSize visible);

    // Timeline
    void updateTimeLine();
    void updateTimeLineMainThread();
    void setIsDraging(bool draging);
    bool isDraging() const { return m_isDraging; }
    double dragDuration() const { return m_dragDuration; }
    void seekTime(double seconds, std::function<void()> complention = {});
    void progressChanged(double value); // the Touch Bar slider, 0...100
    void playerItemDidReachEnd();
    // The pointer moved (global position): title bar, timeline, export buttons, track height.
    void trackPointer(QPoint globalPos);
    const PlayTouchBar &touchBar() const { return m_touchBar; }

    // Closing
    bool windowShouldClose();
    void showPromitComplention(std::function<void()> block);

    // Views (for the export panel and the tests)
    QWidget *playView() const;
    QWidget *titleBarView() const { return m_titleBarView; }
    QLabel *titleLbl() const { return m_titleLbl; }
    QWidget *settingCV() const { return m_settingCV; }
    QWidget *timeLineCV() const { return m_timeLineCV; }
    QWidget *timeLineView() const { return m_timeLineView; }
    QWidget *timeLineProgressView() const { return m_timeLineProgressView; }
    QWidget *timeLineSlider() const { return m_timeLineSlider; }
    QWidget *tlTimeBoxView() const { return m_tlTimeBoxView; }
    QLabel *tlTimeBoxLbl() const { return m_tlTimeBoxLbl; }
    QLabel *timeLineLbl() const { return m_timeLineLbl; }
    QPushButton *playBtn() const { return m_playBtn; }
    QPushButton *prePlayBtn() const { return m_prePlayBtn; }
    QPushButton *reseveBtn() const { return m_reseveBtn; }
    QPushButton *showFolderBtn() const { return m_showFolderBtn; }
    QLabel *prePlayLbl() const { return m_prePlayLbl; }
    QLabel *reseveLbl() const { return m_reseveLbl; }
    QString playImageName() const { return m_playImageName; }
    // Set by the export panel; lit up by the pointer tracking.
    QPushButton *exportMP4 = nullptr;
    QPushButton *exportGIF = nullptr;

    // How many timeline redraws ran (the pointer tracking redraws only on a real height change).
    int redrawCount() const { return m_redraws; }

signals:
    // Sent by openInFinder with what it selected (the movie or its folder, and the sound file).
    void revealed(const QStringList &items);
    // A new engine plays the window's movie (setFileURL).
    void playerChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit PlayWindow(const AppContext &context);
    const AppContext &m_context;
    void awakeFromNib();
    void loadSettingView();
    void layoutViews();
    void startPlayback();
    void applyStep(const TransportStep &step);
    double playerRate() const;
    double currentTime() const;
    double itemDuration() const;
    void showFailure(const Error &error);
    void endedEarly(double at, double stated);
    void arrowSeek(double by);
    void closeCompletion();
    void tearDown();
    int pointerX(QPoint globalPos, bool atLeastZero) const;
    void resumeAfterScrub();

    std::unique_ptr<MoviePlayer> m_player;
    QString m_fileURL;
    QString m_audioURL;
    std::function<void()> m_complention;
    float m_fps = 0;
    QString m_saveName;
    QSize m_videoSize;
    double m_rate = 1;
    bool m_isFullScreen = false;
    bool m_isProcessGif = false;
    bool m_isDraging = false;
    double m_dragDuration = 0;
    double m_arrowTarget = -1; // where the arrow keys' seek goes while it is under way
    bool m_needRecoverPlayStatus = false;
    bool m_tornDown = false;
    bool m_closing = false;
    bool m_fitting = false;
    int m_redraws = 0;
    TimerId m_badgeTimer = 0;
    QString m_playImageName;
    QString m_failure;
    QString m_notice;
    PlayTouchBar m_touchBar;
    QTimer m_pointerPoll;
    QPoint m_lastPolled;
    QPointer<PromptAlertWindow> m_prompt;

    PlayerView *m_playView = nullptr;
    QWidget *m_titleBarView = nullptr;
    QLabel *m_titleLbl = nullptr;
    QWidget *m_settingCV = nullptr;
    QWidget *m_timeLineCV = nullptr;
    QWidget *m_timeLineView = nullptr;
    QWidget *m_timeLineProgressView = nullptr;
    QWidget *m_timeLineSlider = nullptr;
    QWidget *m_timeLineSlider01 = nullptr;
    QWidget *m_tlTimeBoxView = nullptr;
    QLabel *m_tlTimeBoxLbl = nullptr;
    QLabel *m_timeLineLbl = nullptr;
    QLabel *m_failureLbl = nullptr;
    QPushButton *m_playBtn = nullptr;
    QPushButton *m_prePlayBtn = nullptr;
    QPushButton *m_reseveBtn = nullptr;
    QPushButton *m_showFolderBtn = nullptr;
    QLabel *m_prePlayLbl = nullptr;
    QLabel *m_reseveLbl = nullptr;
};

} // namespace zv
