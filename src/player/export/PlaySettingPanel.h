#pragma once
// PlaySettingPanel: the sound and export part of the player window's bottom bar: the volume slider
// `volumePV` with the mute button `volumeBtn` (rules in PlayVolume.h; the engine plays at what they
// decide), the "Export to" label with the "MP4" and "GIF" buttons, the two save dialogs with their accessories (the output quality; the GIF
// size list, the custom size fields that keep the video's aspect, the size estimate), and both exports
// behind a progress panel shown window-modal over the player. Playback pauses first; while a GIF is
// made the window cannot be closed or resized and its transport, volume and export controls are off.
// A finished export is revealed in the file manager; a failed one is reported and nothing is revealed.
//
//   PlaySettingPanel::attach(window);   // once, from the window's set-up; owned by the window
#include "platform/core/Error.h"
#include "player/PlayVolume.h"
#include "ui/alerts/ExportProgressPanel.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace zv {

class PlayWindow;
class ProgressView;

class PlaySettingPanel : public QObject {
    Q_OBJECT
public:
    // Asks where to save: (window, title, default file name, name filter, accessory, done(path or empty)).
    using SaveChooser = std::function<void(QWidget *parent, const QString &title, const QString &name,
                                           const QString &filter, QWidget *accessory, std::function<void(QString)> done)>;
    // A window-modal file dialog unless a test puts another in.
    static void setSaveChooser(SaveChooser chooser);

    static PlaySettingPanel *attach(PlayWindow *window);
    ~PlaySettingPanel() override;
    static PlaySettingPanel *of(const PlayWindow *window);

    // Sound: the state flips the mute button's state and image (and the engine's mute flag).
    void setAudioEnable(bool enable);
    bool audioEnable() const { return m_volume.audioEnable(); }
    float latestVolume() const { return m_volume.latestVolume(); }
    const PlayVolume &volume() const { return m_volume; }
    // The mute button's action.
    void audioVolumeAction();
    ProgressView *volumePV() const { return m_volumePV; }
    QPushButton *volumeBtn() const { return m_volumeBtn; }
    QString volumeImageName() const { return m_volumeImage; }

    // Places the bar's own controls: the export buttons at its right end with the "Export to" label
    // sized to its text before them, and the volume at its left end, pushed left of the label (10
    // points apart, the mute button 5 points before the slider) when a long label reaches it.
    void layoutBar();
    // The slider and the button moved clear of a label whose left edge is at labelLeft.
    static void placeVolume(QRect &slider, QRect &button, int labelLeft);

    void exportMP4Action();
    void exportGIFAction();
    void processWithGIFUrl(const QString &path);
    void qualityAction();
    void updateGIFSize();
    void widthEdited();
    void heightEdited();
    void customEditingEnded();
    // The GIF size the choice stands for.
    QSize chosenGifSize() const;

    QWidget *settingBG() const { return m_settingBG; }
    QLabel *exportToTitleLbl() const { return m_exportToTitleLbl; }
    QComboBox *compressTypePop() const { return m_compressTypePop; }
    QComboBox *qualityPop() const { return m_qualityPop; }
    QWidget *customCV() const { return m_customCV; }
    QLineEdit *qualityWidthLbl() const { return m_qualityWidthLbl; }
    QLineEdit *qualityHeightLbl() const { return m_qualityHeightLbl; }
    QLabel *sizeAlertLbl() const { return m_sizeAlertLbl; }
    ExportProgressPanel *progressPanel() const { return m_panel; }

signals:
    void revealed(const QString &path);
    void exportFailed(const zv::Error &error);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit PlaySettingPanel(PlayWindow *window);
    bool isPlaying() const;
    bool longEnough() const;
    // While playing: pauses and runs the action again a frame later; answers whether it did.
    bool pausedToRetry(void (PlaySettingPanel::*action)());
    void fillQualityPop();
    void beginProgress(const QString &title);
    void finishExport(const QString &path, const MaybeError &error, double revealDelay);
    void setConverting(bool converting);
    void sliderMoved(float value);
    void applyVolume();

    PlayWindow *m_window;
    QWidget *m_bar; // the window's settingCV, whose resizes lay the bar out
    PlayVolume m_volume;
    QWidget *m_settingBG = nullptr;
    ProgressView *m_volumePV = nullptr;
    QPushButton *m_volumeBtn = nullptr;
    QString m_volumeImage;
    QSize m_minimumSize, m_maximumSize; // the window's own, put back after a GIF export
    QLabel *m_exportToTitleLbl = nullptr;
    QWidget *m_compressView = nullptr;
    QComboBox *m_compressTypePop = nullptr;
    QWidget *m_qualityCV = nullptr;
    QComboBox *m_qualityPop = nullptr;
    QWidget *m_customCV = nullptr;
    QLineEdit *m_qualityWidthLbl = nullptr;
    QLineEdit *m_qualityHeightLbl = nullptr;
    QLabel *m_sizeAlertLbl = nullptr;
    QPointer<ExportProgressPanel> m_panel;
    QSize m_filledFor;
    QHash<QSize, std::int64_t> m_estimates; // bytes of a GIF of the movie at each size asked for (-1: none)
    quint64 m_estimateAsked = 0;
    bool m_converting = false;
};

} // namespace zv
