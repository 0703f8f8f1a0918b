#pragma once
// The movie view: paints the engine's latest picture over a black ground, and tells the engine the size
// in device pixels it wants pictures at. No controls of its own; mouse presses go on to the window.
#include <QPointer>
#include <QWidget>

namespace zv {

class MoviePlayer;

class PlayerView : public QWidget {
    Q_OBJECT
public:
    explicit PlayerView(QWidget *parent);
    void setPlayer(MoviePlayer *player);
    MoviePlayer *player() const { return m_player; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void sendSize();
    QPointer<MoviePlayer> m_player;
};

} // namespace zv
