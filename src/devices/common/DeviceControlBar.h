#pragma once
// DeviceControlBar: the rounded bar over a device window's picture (settingCV on its backdrop
// settingBG, black at alpha 0.5): pause or resume (shown only while recording), record or stop, the
// sound-level graph, the elapsed time, the sound switch with its slider, and the settings button with
// its two images (dimmed while its menu is open). The window wires the buttons to its actions and sets
// their images and enables; the bar lays them out, and moves the record button and the graph when a
// recording starts or ends.
//
// Main thread only.
#include <QWidget>

class QLabel;
class QPushButton;

namespace zv {

class GraphView;
class ProgressView;

class DeviceControlBar : public QWidget {
    Q_OBJECT
public:
    // Its full size; in a narrower window it narrows (down to kMinimumWidth), the graph and the slider
    // giving up their room first.
    static constexpr QSize kSize{424, 44};
    static constexpr int kMinimumWidth = 300;
    static constexpr int kButton = 32;

    explicit DeviceControlBar(QWidget *parent = nullptr);

    // Recording: the pause button shows at its place and the record button stands `offset` points to
    // its right (the pause button's width + 10); otherwise the record button takes the pause button's
    // place. The graph then starts `graphGap` points after the record button and keeps its right edge.
    void layoutRecording(bool recording, int offset, int graphGap);
    // The settings button's images at alpha 0.6 while its menu is open, 1.0 otherwise.
    void setMenuOpen(bool open);
    // The record button: "Group 4" (stop) while recording, "rec" otherwise, with its tip.
    void showRecord(bool enabled, bool recording);
    void showTime(const QString &text, bool enabled);
    // The sound switch ("ic_sound_nor" on, "ic_sound_none" off) and the slider.
    void showSound(float volume, bool enabled, bool on);

    QWidget *settingBG = nullptr;
    QPushButton *audioRecordPauseBtn = nullptr;
    QPushButton *audioRecordBtn = nullptr;
    GraphView *audioGraphView = nullptr;
    QLabel *audioRecordTimeLbl = nullptr;
    QPushButton *volumeBtn = nullptr;
    ProgressView *volumePV = nullptr;
    QPushButton *settingBtn = nullptr;
    QLabel *settingIV = nullptr, *selectIV = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutViews();
    bool m_recording = false;
    int m_offset = kButton + 10;
    int m_graphGap = 10;
};

} // namespace zv
