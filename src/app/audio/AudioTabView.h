#pragma once
// The views of the main window's Audio tab: elapsed time, the length button, the source button with its
// arrow, the record and pause buttons, the sound button and volume slider, and the level graph. Views
// only; AudioTabController gives them their behaviour.
#include <QWidget>

class QLabel;
class QPushButton;

namespace zv {

class GraphView;
class ProgressView;

class AudioTabView : public QWidget {
public:
    explicit AudioTabView(QWidget *parent = nullptr);

    QLabel *audioRecordTimeLbl = nullptr;
    QPushButton *timeSettingBtn = nullptr;
    QPushButton *sourceBtn = nullptr;
    QLabel *selectIV = nullptr;
    QPushButton *audioRecordBtn = nullptr, *audioRecordPauseBtn = nullptr;
    QPushButton *volumeBtn = nullptr;
    ProgressView *volumePV = nullptr;
    GraphView *audioGraphView = nullptr;
};

} // namespace zv
