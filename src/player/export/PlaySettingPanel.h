#pragma once
// PlaySettingPanel: the export part of the player window's bottom bar: the "Export to" label with the
// "MP4" and "GIF" buttons, the two save dialogs with their accessories (the output quality; the GIF
// size list, the custom size fields that keep the video's aspect, the size estimate), and both exports
// behind a progress panel shown window-modal over the player. Playback pauses first; while a GIF is
// made the window cannot be closed or resized and its transport, volume and export controls are off.
// A finished export is revealed in the file manager; a failed one is reported and nothing is revealed.
//
//   PlaySettingPanel::attach(window);   // once, from the window's set-up; owned by the window
#include "platform/core/Error.h"
#include "ui/alerts/ExportProgressPanel.h"

#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace zv {

class PlayWindow;

class PlaySettingPanel : public QObject {
    Q_OBJECT
public:
    // Asks where to save: (window, title, default file name, name filter, accessory, done(path or empty)).
    using SaveChooser = std::function<void(QWidget *parent, const QString &title, const QString &name,
                                           const QString &filter, QWidget *accessory, std::function<void(QString)> done)>;
    // A window-modal file dialog unless a test puts another in.
    static void setSaveChooser(SaveChooser chooser);

    static PlaySettingPanel *attach(PlayWindow *window);
    static PlaySettingPanel *of(const PlayWindow *window);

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
    void fillQualityPop();
    void beginProgress(const QString &title);
    void finishExport(const QString &path, const MaybeError &error, double revealDelay);
    void setConverting(bool converting);

    PlayWindow *m_window;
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
    bool m_converting = false;
};

} // namespace zv
