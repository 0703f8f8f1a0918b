#pragma once
// ExportProgressPanel: a small window with one title line and a progress bar from 0 to 1; the title
// carries the percentage in brackets, "Process Video...(42%)". It only displays: its owner creates it,
// feeds it progress on the main thread, shows it (a floating window, or window-modal over the player)
// and closes it.
//
//   ExportProgressPanel *panel = ExportProgressPanel::panel();   // progress 0; owned by the caller
//   panel->setTitleString(localized("Process Video..."));
//   panel->show();
//   ... panel->setProgress(p);   // any value; clamped to 0..1, not-a-number counts as 0
//
// Main thread only.
#include <QWidget>

class QProgressBar;

namespace zv {

namespace kit { class PlainLabel; }

class ExportProgressPanel : public QWidget {
    Q_OBJECT
public:
    // The bar's integer steps across 0..1.
    static constexpr int kBarSteps = 1000;

    static ExportProgressPanel *panel();

    void setTitleString(const QString &title);
    const QString &titleString() const { return m_titleString; }
    void setProgress(float progress);
    float progress() const { return m_progress; }

    kit::PlainLabel *titleLbl() const { return m_titleLbl; }
    QProgressBar *progressIndicator() const { return m_progressIndicator; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ExportProgressPanel();
    void showTitle();

    QString m_titleString;
    float m_progress = 0;
    kit::PlainLabel *m_titleLbl = nullptr;
    QProgressBar *m_progressIndicator = nullptr;
};

} // namespace zv
