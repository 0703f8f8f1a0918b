#pragma once
// NormalBtn: a toggle button with a corner radius of 4 that lights up in the accent colour while on.
// setState takes the button states on (1), off (0) and mixed (-1); only on is lit. A click toggles
// between on and off as a checkable button does. Main thread only.
#include <QPushButton>

namespace zv {

class NormalBtn : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kStateOn = 1;
    static constexpr int kStateOff = 0;
    static constexpr int kStateMixed = -1;

    explicit NormalBtn(QWidget *parent = nullptr);
    NormalBtn(const QString &title, QWidget *parent = nullptr);

    void setState(int state);
    int state() const { return m_state; }
    // The background drawn for the current state (transparent unless on).
    QColor backgroundColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_state = kStateOff;
};

} // namespace zv
