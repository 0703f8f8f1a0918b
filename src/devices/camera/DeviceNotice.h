#pragma once
// DeviceNotice: what a camera window shows over its picture when its camera cannot be opened: a
// picture, a line saying why, and the "Go to Settings" button, whose help text tells the user how to
// fix it on Linux (the "video" group for a camera they may not open, the other program for a camera in
// use). Nothing is run for the user: the help only explains.
//
// Main thread only.
#include <QWidget>

class QLabel;
class QPushButton;

namespace zv {

class DeviceNotice : public QWidget {
    Q_OBJECT
public:
    explicit DeviceNotice(QWidget *parent = nullptr);

    // The reason as the engine gave it (a CaptureErrorCode; 0 when none is known).
    void setReason(int reason);
    int reason() const { return m_reason; }
    // The texts for a reason: the notice's line and the help text behind "Go to Settings".
    static QString noticeText(int reason);
    static QString helpText(int reason);

    QLabel *alertImageIV = nullptr;
    QLabel *alertLbl = nullptr;
    QPushButton *settingBtn = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void layoutViews();
    int m_reason = 0;
};

} // namespace zv
