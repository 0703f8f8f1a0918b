#pragma once
// Separator lines that windows place between their controls. SepLine draws nothing itself;
// WhiteSepLine and BlackSepLine fill their bounds with white or black at alpha 0.87, rounded by the
// smaller of their width and height.
#include <QColor>
#include <QWidget>

namespace zv {

class SepLine : public QWidget {
public:
    explicit SepLine(QWidget *parent = nullptr);

protected:
    SepLine(const QColor &fill, QWidget *parent);
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
};

class WhiteSepLine final : public SepLine {
public:
    explicit WhiteSepLine(QWidget *parent = nullptr);
};

class BlackSepLine final : public SepLine {
public:
    explicit BlackSepLine(QWidget *parent = nullptr);
};

} // namespace zv
