#pragma once
// The start-time entry of the scheduling window: three two-digit fields (hours, minutes, seconds) and
// up/down step buttons that step the field chosen last. A field that takes the focus is chosen whole,
// so typed digits replace it; typed text is clamped as it changes (TimerInput::clampTyped); only digits
// can be typed. Main thread only.
#include "services/timer/RecordTimerModel.h"

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace zv {

class TimerInputView : public QWidget {
    Q_OBJECT
public:
    explicit TimerInputView(QWidget *parent = nullptr);

    void setSeconds(std::int64_t seconds);
    std::int64_t seconds() const;

    void upAction() { stepActive(true); }
    void downAction() { stepActive(false); }

    QLineEdit *hourTF = nullptr, *minTF = nullptr, *secTF = nullptr;
    QLineEdit *selectedTF = nullptr; // the field whose editing began last
    QPushButton *upBtn = nullptr, *downloadBtn = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLineEdit *makeField(TimerInput::Field field);
    TimerInput::Field fieldOf(const QLineEdit *tf) const;
    void stepActive(bool up);
};

} // namespace zv
