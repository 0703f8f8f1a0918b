/*
 * Shows one engine's picture at a time: each frame signal schedules a repaint, and the paint pulls
 * the current frame and stretches it over the whole widget.
 */
#include "player/PlayerView.h"

#include "player/playback/MoviePlayer.h"

#include <QPainter>

namespace zv {

PlayerView::PlayerView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlayerView::setPlayer(MoviePlayer *player)
{
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    if (player) {
        connect(player, &MoviePlayer::frameChanged, this, qOverload<>(&QWidget::update));
        sendSize();
    }
    update();
}

void PlayerView::sendSize()
{
    // An empty size is not sent; the resize that gives the view an area sends it.
    if (m_player && !size().isEmpty())
        m_player->setOutputSize(size() * devicePixelRatioF());
}

void PlayerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    sendSize();
}

void PlayerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_player)
        return;
    const QImage frame = m_player->currentFrame();
    if (!frame.isNull())
        painter.drawImage(rect(), frame);
}

} // namespace zv
