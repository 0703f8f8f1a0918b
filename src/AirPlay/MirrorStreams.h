#pragma once
// The stream side of a mirroring session: what reads the mirrored video connection and what runs the
// sound stream. The session control (DeviceControl) makes and keys the stream sockets, checks that their
// peers are the sender's host and hands them over here.
//
// Both come in through factories. The standard ones (the H.264 reader of DeviceControl+Video.cpp and the
// RTP sound session of raop/) are installed from the start; tests may put stand-ins in their place and
// must put the standard ones back.
#include "AirPlay/Crypto.h"
#include "raop/raop_rtp.h"

#include <QByteArray>

#include <functional>
#include <memory>

namespace zv {

class DeviceControl;
class StreamConnection;

// One sound stream (the RTP session). Made, started, flushed and stopped on the main thread; fed on the
// UDP data socket's delegate queue. The session swaps sessions only between two datagrams.
class SoundSession {
public:
    struct Format {
        int bits = 0;
        int channels = 0;
        int sampleRate = 0;
    };
    virtual ~SoundSession() = default;
    virtual void start(quint16 controlPort, quint16 timingPort, quint16 dataPort) = 0;
    virtual Format format() const = 0;
    // Flush up to the sequence number (-1: everything); applied at the next datagram.
    virtual void flush(int nextSequence) = 0;
    virtual void stop() = 0;
    // A datagram of the data socket; one of the timing or control socket (it lets a pending flush apply).
    virtual void receiveData(const QByteArray &datagram) = 0;
    virtual void receiveOther() = 0;
};

struct SoundSessionSetup {
    const raop_callbacks_s *callbacks = nullptr; // the session's; cls is the DeviceControl
    QByteArray formatParameters;                 // the format parameters text of the stream's "audioFormat"
    Key16 key{};
    Key16 iv{};
    raop_control_sender sendControl; // sends to the sender's control port (resend requests), any thread
};
// A sound session for the set-up, or null when the format is refused.
using SoundSessionFactory = std::function<std::shared_ptr<SoundSession>(const SoundSessionSetup &setup)>;

// The reader of one accepted video connection, kept by the session until the next video connection
// replaces it or the session closes. Made on the main thread; it queues its reads on the connection and
// does its work on the connection's delegate queue. Its destruction (main thread) waits for a read in
// hand, and nothing of it runs afterwards.
class VideoStreamReader {
public:
    virtual ~VideoStreamReader() = default;
};
using VideoReaderFactory =
    std::function<std::unique_ptr<VideoStreamReader>(DeviceControl &session, const std::shared_ptr<StreamConnection> &connection)>;

struct MirrorStreams {
    SoundSessionFactory soundSession;
    VideoReaderFactory videoReader;
    // The factories in use (the standard ones unless replaced); changed on the main thread only while no
    // session runs.
    static MirrorStreams &installed();
    static MirrorStreams standard();
};

} // namespace zv
