#pragma once
// The stream side of a mirroring session: what reads the mirrored video connection and what runs the
// sound stream. The session control (DeviceControl) makes and keys the stream sockets, checks that their
// peers are the sender's host and hands them over here.
//
// Both come in through factories that the program installs once at start-up. A build that has none reads
// an accepted video connection and drops its bytes, and answers a sound SETUP without a sound session
// (no audioConnectHander call): the sender is told the ports all the same.
#include "AirPlay/Crypto.h"

#include <QByteArray>

#include <functional>
#include <memory>

namespace zv {

class DeviceControl;
class StreamConnection;
class UdpSocket;

// The session's callbacks for its sound stream (the raop_callbacks_s record): cls is the session;
// audio_process delivers decoded PCM to the session's audioHander (on the data socket's delegate queue);
// the others are offered to a sound session and do nothing.
struct raop_callbacks_s {
    DeviceControl *cls = nullptr;
    std::function<void(DeviceControl *cls, const QByteArray &pcm)> audio_process;
    std::function<void(DeviceControl *cls)> audio_flush;
    std::function<void(DeviceControl *cls, float volume)> audio_set_volume;
    std::function<void(DeviceControl *cls, const QByteArray &metadata)> audio_set_metadata;
    std::function<void(DeviceControl *cls, const QByteArray &image)> audio_set_coverart;
    std::function<void(DeviceControl *cls, const QByteArray &dacpId, const QByteArray &activeRemote)> audio_remote_control_id;
    std::function<void(DeviceControl *cls, unsigned start, unsigned current, unsigned end)> audio_set_progress;
};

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
    const raop_callbacks_s *callbacks = nullptr;
    QByteArray formatParameters; // the format parameters text of the stream's "audioFormat"
    Key16 key{};
    Key16 iv{};
    std::shared_ptr<UdpSocket> controlSocket; // where resend requests go; null without one
};
// A sound session for the set-up, or null when the format is refused.
using SoundSessionFactory = std::function<std::shared_ptr<SoundSession>(const SoundSessionSetup &setup)>;

// The reader of one accepted video connection, kept by the session until the next video connection
// replaces it or the session closes. Made on the main thread; it queues its reads on the connection and
// does its work on the connection's delegate queue.
class VideoStreamReader {
public:
    virtual ~VideoStreamReader() = default;
};
using VideoReaderFactory =
    std::function<std::unique_ptr<VideoStreamReader>(DeviceControl &session, const std::shared_ptr<StreamConnection> &connection)>;

struct MirrorStreams {
    SoundSessionFactory soundSession;
    VideoReaderFactory videoReader;
    // The ones the program installed (empty until then). Set on the main thread before the receiver starts.
    static MirrorStreams &installed();
};

} // namespace zv
