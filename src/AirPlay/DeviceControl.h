#pragma once
// The mirroring session of one sender.
//
// The receiver makes one for every accepted control connection; the connection hands it every request it
// does not answer itself. The session answers the stream set-up (SETUP in its header and property-list
// forms), RECORD, FLUSH, TEARDOWN, GET_PARAMETER, SET_PARAMETER, ANNOUNCE and the requests of the
// video-address mode; it opens the stream sockets, derives the stream keys from the connection's pairing
// record, and gives the stream side (MirrorStreams.h) the video connection and the sound stream.
//
// Streams: the video connection is read by DeviceControl+Video.cpp (frame headers, decryption with the
// connection's counter-mode state, H.264 decoding into 32ARGB PixelBuffers, bytes B, G, R, A in memory, see
// H264Decoder.h); the sound stream is the RTP session of raop/ (DeviceControl+Audio.cpp), fed with the
// datagrams of the UDP sockets.
//
// Its client (the mirrored-device window) installs handlers:
//   connectHander(session, YES)      the session key is ready (every plist SETUP that yields one); main thread
//   connectHander(session, NO)       the control connection has gone; main thread
//   audioConnectHander(...)          the sound stream was set up (YES, 480, bits, channels, rate) or torn
//                                    down (NO, 0, 0, 0, 0); main thread
//   videoBufferHander(session, buf)  one decoded frame; the video connection's delegate queue
//   audioHander(session, pcm, 0, 1)  one decoded sound packet, interleaved signed 16-bit; the UDP data
//                                    socket's delegate queue
// The stream-side handlers are HandlerSlots: clearing one waits for a call in progress, and none follows.
//
// Stream requests need a session key: a stream SETUP before a key-bearing SETUP is refused (403), so a
// peer that did not pair cannot open streams. Stream sockets take their ports from one process-wide
// counter starting at 4243; a port that cannot be taken is skipped, and a socket that cannot be made at all
// is answered with an error rather than with port 0.
//
// Everything but the stream-side handlers runs on the main thread.
#include "AirPlay/AirDevice.h"
#include "AirPlay/HandlerSlot.h"
#include "AirPlay/MirrorStreams.h"
#include "platform/media/PixelBuffer.h"
#include "platform/net/Plist.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zv {

class DelegateQueue;
class H264VideoDecoder;
class SocketQueue;
class StreamConnection;
class StreamListener;
class UdpSocket;

class DeviceControl final : public AirDeviceDelegate, public std::enable_shared_from_this<DeviceControl> {
public:
    // A session for the connection: it becomes the connection's delegate and its deviceControl.
    static std::shared_ptr<DeviceControl> deviceControlWithDevice(const std::shared_ptr<AirDevice> &device);
    ~DeviceControl() override;

    // The control connection; null after close().
    const std::shared_ptr<AirDevice> &device() const { return m_device; }

    std::function<void(DeviceControl &session, bool connected)> connectHander;
    HandlerSlot<DeviceControl &, const PixelBuffer &> videoBufferHander;
    std::function<void(DeviceControl &session, bool started, int frameSize, int bitsPerChannel, int channels, int sampleRate)>
        audioConnectHander;
    HandlerSlot<DeviceControl &, const QByteArray &, double, unsigned> audioHander;
    // Offered to clients; called when set: decrypted video payloads with their type (video delegate
    // queue), the body of a "photo" request and the parameters of a SET_PARAMETER (main thread).
    HandlerSlot<DeviceControl &, const QByteArray &, int> videoHander;
    std::function<void(DeviceControl &session, const QByteArray &body)> photoDataHander;
    std::function<void(DeviceControl &session, const QMap<QByteArray, QByteArray> &parameters)> setParamsHander;

    // The sound format as reported to the client; 0 before the first sound set-up, kept afterwards.
    float a_frame_size = 0, a_bits = 0, a_channels = 0, a_samplerate = 0;
    bool audioDidConnect = false;
    QString contentLocation;      // of the last "play" request
    PlistValue deviceInfo;        // the body of a session SETUP without "Transport" and "streams"
    bool hasSessionKey() const { return m_hasSessionKey; }
    // The video decoder, made at the first codec record and kept until close(); used on the video
    // connection's delegate queue only (close() drops it once no reader runs). The size and type of the
    // video connection's current frame header, there too.
    std::shared_ptr<H264VideoDecoder> videoDecoder;
    std::uint32_t d_size = 0;
    std::int32_t d_type = 0;

    // AirDeviceDelegate.
    void didReceivedData(AirDevice &device, const AirRequest &request, long tag) override;
    void didDisconnectWithError(AirDevice &device, const MaybeError &error) override;
    // Ends the session: the connection closed, the sound session, every stream socket and queue gone.
    void close();

    // The local ports of the stream sockets (0 for one that does not exist).
    quint16 eventPort() const;
    quint16 dataPort() const;
    quint16 soundTcpPort() const;
    quint16 udpDataPort() const;
    quint16 timingPort() const;
    quint16 controlPort() const;
    // The stream connections accepted so far (the event connection once it replaced its listener).
    std::shared_ptr<StreamConnection> eventConnection() const { return m_eventConnection; }
    std::shared_ptr<StreamConnection> videoConnection() const { return tcp_new_dataSocket; }

    // A 16-byte IPv4 or 28-byte IPv6 socket address with its port (bytes 2 and 3, network order) replaced;
    // nothing for any other length.
    static std::optional<QByteArray> modifyAddress(const QByteArray &address, quint16 port);
    // The sender's version from its "User-Agent": every "AirPlay/" removed, read as a decimal number
    // ("AirPlay/320.20" gives 320.2); 0 when absent or unreadable.
    static double senderVersion(const AirRequest &request);
    // The process-wide counter of stream ports (the next one to take) and of queue labels.
    static std::uint64_t nextStreamPort();
    static std::uint64_t nextThreadIndex();

    // The standard stream side (MirrorStreams.h): the reader of a video connection (DeviceControl+Video.cpp)
    // and the RTP sound session (DeviceControl+Audio.cpp).
    static std::unique_ptr<VideoStreamReader> readVideo(DeviceControl &session, const std::shared_ptr<StreamConnection> &connection);
    static std::shared_ptr<SoundSession> makeSoundSession(const SoundSessionSetup &setup);

private:
    DeviceControl();
    void initCallbacks();
    std::shared_ptr<SoundSession> soundSession() const;
    void setSoundSession(std::shared_ptr<SoundSession> session);

    // Requests (DeviceControl+Setup.cpp).
    void setup(const AirRequest &request);
    bool makeMissingSockets();
    void headerSetup(const AirRequest &request);
    void plistSetup(const AirRequest &request);
    void streamSetup(const AirRequest &request, const PlistValue &stream, double version);
    void soundSetup(const PlistValue &stream, double version);
    void replaceTimingSocket(quint16 port);
    void keepOrReplaceControlSocket(quint16 port, bool always);
    void teardown(const AirRequest &request);
    void flush(const AirRequest &request);
    void answer(const AirData &data);

    // Sockets (DeviceControl+Sockets.cpp).
    std::shared_ptr<StreamListener> createTCPSocket();
    std::shared_ptr<UdpSocket> createUDPSocket();
    std::shared_ptr<UdpSocket> createUDPSocketWithAddress(const QHostAddress &host, quint16 port);
    enum class StreamRole { Event, Video, Sound };
    void listenFor(const std::shared_ptr<StreamListener> &listener, StreamRole role);
    void acceptedStream(StreamRole role, const std::shared_ptr<StreamConnection> &connection);
    void watchDatagrams(const std::shared_ptr<UdpSocket> &socket, bool data);
    void retire(std::shared_ptr<UdpSocket> &socket);
    void controlSocketChanged();
    void sendControl(const std::uint8_t *bytes, std::size_t length);
    void closeSockets();

    std::weak_ptr<DeviceControl> m_self;
    std::shared_ptr<AirDevice> m_device;
    JZAirplayManager *m_manager = nullptr;
    QHostAddress m_peerHost;   // the sender's host: only it may open streams
    QHostAddress m_listenAddress;
    raop_callbacks_s callbacks;
    bool m_hasSessionKey = false;
    bool m_closed = false;

    std::shared_ptr<SocketQueue> m_audioSocketQueue;
    std::vector<std::shared_ptr<SocketQueue>> m_socketQueues;
    std::vector<std::shared_ptr<DelegateQueue>> m_delegateQueues;

    std::shared_ptr<StreamListener> m_eventListener;       // tcp_eventSocket while it listens
    std::shared_ptr<StreamConnection> m_eventConnection;   // tcp_eventSocket once it accepted
    std::shared_ptr<StreamListener> tcp_dataSocket;
    std::shared_ptr<StreamConnection> tcp_new_dataSocket;
    std::unique_ptr<VideoStreamReader> m_videoReader;
    std::shared_ptr<StreamListener> tcp_a_dataSocket;
    QList<std::shared_ptr<StreamConnection>> m_soundConnections;
    std::shared_ptr<UdpSocket> udp_dataSocket, udp_timingSocket, udp_controlSocket;

    mutable std::mutex m_soundMutex; // the sound session is swapped on the main thread, used by datagrams
    std::shared_ptr<SoundSession> raop_rtp;
    std::mutex m_controlMutex; // udp_controlSocket as the sound session sends on it (delegate queues)
    std::shared_ptr<UdpSocket> m_resendSocket;
};

} // namespace zv
