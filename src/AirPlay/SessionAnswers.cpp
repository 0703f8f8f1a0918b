/*
 * Composes RTSP replies from the request's CSeq, the current date and whatever ports or texts the
 * caller hands in. Nothing is kept between calls and nothing is sent from here: each function
 * returns a finished AirData built by AirData::answer. Replies with a property list are serialized
 * first, because Content-Length needs the size of the finished body; those without special headers
 * share withPlist. Many values are constants, so a reply tells the sender little about the real
 * state of playback.
 */
#include "AirPlay/SessionAnswers.h"

#include "platform/net/Plist.h"

#include <QDateTime>
#include <QTimeZone>

namespace zv::SessionAnswers {

namespace {

const QByteArray kOk = "RTSP/1.0 200 OK";
// Used by the replies that name the jack type; the two header-only SETUP replies send the plain
// word "Connected" instead.
const QString kJackAnalog = QStringLiteral("connected; type=analog");
const QString kBinaryPlist = QStringLiteral("application/x-apple-binary-plist");

using P = PlistValue;

QString number(long long n) { return QString::number(n); }

// Ports are unsigned 16-bit numbers and widen without a sign change, so 65535 stays 65535 in the
// property list.
P port(quint16 p) { return P::integer(p); }

// The type has to match how body was serialized, since nothing here checks it: kBinaryPlist goes
// with plistToBinary, and the XML type of playbackInfo with plistToXml. The length is counted in
// bytes of the serialized body.
AirData withPlist(long long cseq, const QString &type, const QByteArray &body)
{
    return AirData::answer(kOk, {{"Content-Length", number(body.size())},
                                 {"Date", AirData::dateString()},
                                 {"Content-Type", type},
                                 {"Server", kAirServer},
                                 {"CSeq", number(cseq)}},
                           body);
}

} // namespace

// One port is enough here: the interleaved form carries its channels 0 and 1 over the single TCP
// connection.
AirData headerSetupTcp(long long cseq, quint16 soundTcpPort)
{
    return AirData::answer(kOk, {{"Content-Length", "0"},
                                 {"Date", AirData::dateString()},
                                 {"CSeq", number(cseq)},
                                 {"Session", "1"},
                                 {"Audio-Jack-Status", "Connected"},
                                 {"Transport", QStringLiteral("RTP/AVP/TCP; unicast; interleaved=0-1; mode=record; server_port=%1")
                                                   .arg(soundTcpPort)}});
}

// The arguments fill %1, %2 and %3 in turn, so their order has to follow the text and not the
// usual reading of the names. With timing 6002, control 6001 and data 6000 the line ends in
// "timing_port=6002; events; control_port=6001; server_port=6000".
AirData headerSetupUdp(long long cseq, quint16 timingPort, quint16 controlPort, quint16 dataPort)
{
    return AirData::answer(
        kOk, {{"Content-Length", "0"},
              {"Date", AirData::dateString()},
              {"CSeq", number(cseq)},
              {"Session", "1"},
              {"Audio-Jack-Status", "Connected"},
              {"Transport", QStringLiteral("RTP/AVP/UDP; unicast; mode=record; timing_port=%1; events; control_port=%2; server_port=%3")
                                .arg(timingPort)
                                .arg(controlPort)
                                .arg(dataPort)}});
}

AirData plain(long long cseq)
{
    return AirData::answer(kOk, {{"Content-Length", "0"}, {"Date", AirData::dateString()}, {"CSeq", number(cseq)}});
}

// Differs from plain by the session number and the jack status; no property list is sent, although
// the request concerned streams.
AirData emptyStreams(long long cseq)
{
    return AirData::answer(kOk, {{"Content-Length", "0"},
                                 {"Date", AirData::dateString()},
                                 {"CSeq", number(cseq)},
                                 {"Session", "1"},
                                 {"Audio-Jack-Status", kJackAnalog}});
}

// The data port belongs to the one stream and sits inside its dictionary, while the event and
// timing ports stand beside the list of streams. Type 110 marks this stream, as 96 marks the one
// in soundSetup.
AirData videoSetup(long long cseq, quint16 eventPort, quint16 dataPort, quint16 timingPort)
{
    const P body = P::dict({{"eventPort", port(eventPort)},
                            {"streams", P::array({P::dict({{"dataPort", port(dataPort)}, {"type", P::integer(110)}})})},
                            {"timingPort", port(timingPort)}});
    return withPlist(cseq, kBinaryPlist, plistToBinary(body));
}

// Has the same layout as videoSetup, with a control port added to the stream. When withEventPort
// is false the eventPort argument is ignored, so any value may be passed.
AirData soundSetup(long long cseq, bool withEventPort, quint16 dataPort, quint16 controlPort, quint16 eventPort,
                   quint16 timingPort)
{
    P::Entries entries{{"streams", P::array({P::dict({{"dataPort", port(dataPort)},
                                                      {"controlPort", port(controlPort)},
                                                      {"type", P::integer(96)}})})}};
    // The list is built step by step because this entry is optional; it is added before
    // "timingPort" so that the order matches videoSetup.
    if (withEventPort)
        entries.append({"eventPort", port(eventPort)});
    entries.append({"timingPort", port(timingPort)});
    const QByteArray body = plistToBinary(P::dict(entries));
    // Not made with withPlist, which has no place for the Session and Audio-Jack-Status headers
    // this reply carries.
    return AirData::answer(kOk, {{"Content-Length", number(body.size())},
                                 {"Date", AirData::dateString()},
                                 {"Session", "1"},
                                 {"Content-Type", kBinaryPlist},
                                 {"Server", kAirServer},
                                 {"Audio-Jack-Status", kJackAnalog},
                                 {"CSeq", number(cseq)}},
                           body);
}

// Answers a request for one named parameter. The content type of the request is sent back
// unchanged, also when the body is empty.
AirData parameter(long long cseq, const QByteArray &requestContentType, const QByteArray &requestBody)
{
    QByteArray asked = requestBody;
    // Senders end the name with a line break, so "volume\r\n" has to become "volume" before the
    // comparison. Every line break goes, so a request for two names runs together and matches
    // nothing.
    asked.replace("\r\n", "");
    // The volume is always reported as 1.0: the body is "Volume: 1.0\r\n", 13 bytes. The
    // comparison is case-sensitive, and any other name gets an empty body with status 200.
    const QByteArray body = asked == "volume" ? QStringLiteral("Volume: %1\r\n").arg(1.0, 0, 'f', 1).toLatin1() : QByteArray();
    return AirData::answer(kOk, {{"Content-Type", QString::fromLatin1(requestContentType)},
                                 {"Content-Length", number(body.size())},
                                 {"Date", AirData::dateString()},
                                 {"Server", kAirServer},
                                 {"CSeq", number(cseq)},
                                 {"Audio-Jack-Status", kJackAnalog}},
                           body);
}

AirData record(long long cseq)
{
    return AirData::answer(kOk, {{"Audio-Latency", "441"},
                                 {"Audio-Jack-Status", kJackAnalog},
                                 {"Date", AirData::dateString()},
                                 {"Server", kAirServer},
                                 {"CSeq", number(cseq)}});
}

// The rtptime is a constant. Of the request, only the CSeq enters the reply.
AirData flush(long long cseq)
{
    return AirData::answer(kOk, {{"Content-Length", "0"},
                                 {"Date", AirData::dateString()},
                                 {"RTP-Info", "rtptime=1147914212"},
                                 {"Server", kAirServer},
                                 {"CSeq", number(cseq)}});
}

AirData setParameter(long long cseq)
{
    return AirData::answer(kOk, {{"Date", AirData::dateString()},
                                 {"Server", kAirServer},
                                 {"CSeq", number(cseq)},
                                 {"Audio-Jack-Status", kJackAnalog}});
}

// Borrows the header layout of refused, but with the success status: the request is acknowledged
// and nothing more is said about it.
AirData other(long long cseq) { return refused(cseq, kOk); }

// Describes a fixed playback position, so repeated requests differ only in date and CSeq. This is
// the one body here written as XML, and its content type says so.
AirData playbackInfo(long long cseq)
{
    // A range is a duration with a start of 0.0, so the loaded range below runs from 0 to 51 and
    // the seekable one from 0 to 1801.
    const auto range = [](int duration) { return P::dict({{"duration", P::integer(duration)}, {"start", P::real(0.0)}}); };
    const P body = P::dict({{"duration", P::integer(60)},
                            {"loadedTimeRanges", P::array({range(51)})},
                            {"playbackBufferEmpty", P::integer(1)},
                            {"playbackBufferFull", P::integer(0)},
                            {"playbackLikelyToKeepUp", P::integer(1)},
                            {"position", P::integer(18)},
                            {"rate", P::integer(1)},
                            {"readyToPlay", P::integer(1)},
                            {"seekableTimeRanges", P::array({range(1801)})}});
    return withPlist(cseq, QStringLiteral("text/x-apple-plist+xml"), plistToXml(body));
}

// Reports one log entry in which only the date and the uri vary; the remaining figures are
// constants and measure nothing.
AirData accessLog(long long cseq, const QString &uri)
{
    // Property lists count dates in seconds from the start of 2001 in UTC. Midnight of 2 January
    // 2001 would be 86400.0; dividing by 1000.0 keeps the milliseconds as a fraction.
    const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    const double now = epoch.msecsTo(QDateTime::currentDateTimeUtc()) / 1000.0;
    const P entry = P::dict({{"bytes", P::integer(1818336)},
                             {"c-duration-downloaded", P::integer(70)},
                             {"c-duration-watched", P::real(18.15410202741623)},
                             {"c-frames-dropped", P::integer(0)},
                             {"c-observed-bitrate", P::real(14598047.30236747)},
                             {"c-overdue", P::integer(0)},
                             {"c-stalls", P::integer(0)},
                             {"c-start-time", P::real(0.0)},
                             {"c-startup-time", P::real(0.27732497453689575)},
                             {"cs-guid", P::string("B475F105-78FD-4200-96BC-148BAB6DAC11")},
                             {"date", P::date(now)},
                             {"s-ip", P::string("127.0.0.1")},
                             {"s-ip-changes", P::integer(0)},
                             {"sc-count", P::integer(7)},
                             {"uri", P::string(uri.isNull() ? QString("") : uri)}});
    // Error code 0 comes with the entry in a list under "value"; property sends the same code
    // without a value.
    return withPlist(cseq, kBinaryPlist, plistToBinary(P::dict({{"errorCode", P::integer(0)}, {"value", P::array({entry})}})));
}

AirData property(long long cseq)
{
    return withPlist(cseq, kBinaryPlist, plistToBinary(P::dict({{"errorCode", P::integer(0)}})));
}

// The status is a whole status line in the form of kOk, protocol and number included, because it
// is passed on unchanged.
AirData refused(long long cseq, const QByteArray &status)
{
    return AirData::answer(status, {{"Content-Length", "0"},
                                    {"Date", AirData::dateString()},
                                    {"Server", kAirServer},
                                    {"CSeq", number(cseq)}});
}

} // namespace zv::SessionAnswers
