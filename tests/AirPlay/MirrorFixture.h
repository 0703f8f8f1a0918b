#pragma once
// A receiver with one paired, keyed sender whose streams the test drives: the video connection of a
// video SETUP and the sound stream of a sound SETUP, with what the session's handlers get recorded.
#include "ReceiverFixture.h"

#include "AirPlay/sender/SenderStreams.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <poll.h>
#include <sys/socket.h>

#include <mutex>

namespace zv::test {

// What one frame looked like: its size, whether it is BGRA with opaque alpha, and the colour at the
// middle of each quadrant.
struct Seen {
    QSize size;
    bool bgraOpaque = false;
    Rgb quadrant[4] = {};
};

inline Seen look(const PixelBuffer &buffer)
{
    Seen s;
    s.size = buffer.size();
    const AVFrame *f = buffer.frame();
    s.bgraOpaque = buffer.format() == AV_PIX_FMT_BGRA;
    for (int q = 0; q < 4; ++q) {
        const int x = (q % 2 ? 3 : 1) * s.size.width() / 4, y = (q / 2 ? 3 : 1) * s.size.height() / 4;
        const std::uint8_t *p = f->data[0] + std::ptrdiff_t(y) * f->linesize[0] + std::ptrdiff_t(x) * 4;
        s.quadrant[q] = {p[2], p[1], p[0]};
        s.bgraOpaque = s.bgraOpaque && p[3] == 255;
    }
    return s;
}

inline bool near(const Rgb &a, const Rgb &b)
{
    return std::abs(a.r - b.r) <= 28 && std::abs(a.g - b.g) <= 28 && std::abs(a.b - b.b) <= 28;
}

inline std::string describe(const Seen &s, int q)
{
    return QStringLiteral("quadrant %1 is %2,%3,%4").arg(q).arg(s.quadrant[q].r).arg(s.quadrant[q].g).arg(s.quadrant[q].b).toStdString();
}

class MirrorFixture : public ReceiverFixture {
protected:
    std::shared_ptr<DeviceControl> startKeyed()
    {
        start();
        pair(sender);
        auto r = sender.setupSession(sessionKey, eiv, QStringLiteral("Phone"), QStringLiteral("Model1,1"));
        if (!r || r->statusLine != "RTSP/1.0 200 OK")
            return nullptr;
        return session();
    }

    // A video SETUP with the id and a connection to the video listener, keyed as the sender derives it.
    std::unique_ptr<VideoSender> openVideo(DeviceControl &control, std::int64_t id)
    {
        auto r = sender.setupVideo(id);
        EXPECT_TRUE(r && r->statusLine == "RTSP/1.0 200 OK");
        const StreamKeys keys = videoStreamKeys(sessionKey, sender.sharedSecret, id, sender.version());
        auto video = std::make_unique<VideoSender>(keys.key, keys.iv);
        const auto before = control.videoConnection();
        EXPECT_TRUE(video->connectTo(control.dataPort()));
        EXPECT_TRUE(waitFor([&] { return control.videoConnection() && control.videoConnection() != before; }));
        return video;
    }

    void watchFrames(DeviceControl &control)
    {
        {
            std::lock_guard lock(m_mutex);
            m_frames.clear();
        }
        control.videoBufferHander = [this](DeviceControl &, const PixelBuffer &buffer) {
            const Seen s = look(buffer);
            std::lock_guard lock(m_mutex);
            m_frames << s;
        };
    }
    int frameCount()
    {
        std::lock_guard lock(m_mutex);
        return int(m_frames.size());
    }
    QList<Seen> frames()
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }

    // The sound packets the session handed out, in order.
    void watchSound(DeviceControl &control)
    {
        {
            std::lock_guard lock(m_mutex);
            m_sound.clear();
        }
        control.audioHander = [this](DeviceControl &, const QByteArray &pcm, double zero, unsigned one) {
            std::lock_guard lock(m_mutex);
            m_sound << pcm;
            m_oddArguments = m_oddArguments || zero != 0.0 || one != 1;
        };
    }
    QList<QByteArray> sound()
    {
        std::lock_guard lock(m_mutex);
        return m_sound;
    }
    int soundCount()
    {
        std::lock_guard lock(m_mutex);
        return int(m_sound.size());
    }
    bool oddArguments()
    {
        std::lock_guard lock(m_mutex);
        return m_oddArguments;
    }

    // Whether the receiver closed the connection within the time.
    bool closedByPeer(int fd, double seconds = 5.0)
    {
        return waitFor(
            [fd] {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 0) <= 0)
                    return false;
                char byte;
                const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
                return n == 0 || (n < 0 && errno == ECONNRESET);
            },
            seconds);
    }

    TestSender sender;

private:
    std::mutex m_mutex;
    QList<Seen> m_frames;
    QList<QByteArray> m_sound;
    bool m_oddArguments = false;
};

} // namespace zv::test
