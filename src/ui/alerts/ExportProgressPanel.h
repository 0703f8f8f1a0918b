#pragma once
// ExportProgressPanel: a small panel with one title line and a progress bar from 0 to 1; the title
// carries the percentage in brackets, "Process Video...(42%)". It only displays: its owner creates it,
// feeds it progress on the main thread, shows it and closes it. It is shown either as a floating window
// of its own (frameless: nothing to close while the work goes on) or as a sheet of a window.
//
//   ExportProgressPanel *panel = ExportProgressPanel::panel();   // progress 0; owned by the caller
//   panel->setTitleString(localized("Process Video..."));
//   panel->show();                               // floating; or panel->beginSheetModalForWindow(player)
//   ... panel->setProgress(p);   // any value; clamped to 0..1, not-a-number counts as 0
//   panel->endSheet(); panel->close();
//
// As a sheet the panel lies inside the window at its top centre, over a veil that dims the window and
// takes every click and key meant for it; the window cannot be closed until endSheet(). The sheet moves
// and resizes with its window, so it can neither be lost behind it nor closed on its own.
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

    // Shows the panel as a sheet of `window` (see above); endSheet() takes it out, hidden.
    void beginSheetModalForWindow(QWidget *window);
    void endSheet();
    QWidget *sheetParent() const { return m_sheetParent; }

    kit::PlainLabel *titleLbl() const { return m_titleLbl; }
    QProgressBar *progressIndicator() const { return m_progressIndicator; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ExportProgressPanel();
    void showTitle();
    void placeOnSheetParent();

    QString m_titleString;
    float m_progress = 0;
    kit::PlainLabel *m_titleLbl = nullptr;
    QProgressBar *m_progressIndicator = nullptr;
    QWidget *m_sheetParent = nullptr;
    QWidget *m_veil = nullptr;
};

} // namespace zv
