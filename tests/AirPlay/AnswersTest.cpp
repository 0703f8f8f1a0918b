// The answers of the control connection and of the session, byte for byte (the date aside, whose form is
// checked), with property-list bodies read back key by key; and the time limits of a connection.
#include "ReceiverFixture.h"

#include "AirPlay/ServiceRecords.h"
#include "platform/core/NotificationCenter.h"

#include <QRegularExpression>

namespace zv::test {
namespace {

// Whole header lines, line ends included, because the expected answers are joined from them and
// compared byte for byte. Their place among the other headers is part of what is checked.
const QByteArray kServer = "Server: AirTunes/150.33\r\n";
const QByteArray kJack = "Audio-Jack-Status: connected; type=analog\r\n";

// The answer with its "Date" value replaced by <date> once it has the form "Thu, 01 Jan 2026 10:00:00 UTC".
QByteArray withoutDate(QByteArray raw)
{
    static const QRegularExpression date(QStringLiteral("Date: ([A-Z][a-z]{2}, \\d{2} [A-Z][a-z]{2} \\d{4} \\d{2}:\\d{2}:\\d{2} \\S+)\r\n"));
    // Latin-1 maps each byte to one character, so an answer with a binary body can be searched
    // too. A date of another form does not match and stays in the text, which makes the comparison
    // with <date> fail. The zone may be any word without spaces.
    const auto m = date.match(QString::fromLatin1(raw));
    if (m.hasMatch())
        raw.replace(m.captured(1).toLatin1(), "<date>");
    return raw;
}

class Answers : public ReceiverFixture {
protected:
    // A paired sender with a session key, its session, and its session SETUP answered.
    void keyedSender(TestSender &sender)
    {
        // Pairing goes first, then the SETUP that carries the key. The ASSERT_ macros return from
        // the function they stand in, which is why this helper returns void.
        pair(sender);
        auto r = sender.setupSession(sessionKey, eiv, QStringLiteral("Phone"), QStringLiteral("iPhone"));
        ASSERT_TRUE(r);
        ASSERT_EQ(r->statusLine, "RTSP/1.0 200 OK");
        control = session();
        ASSERT_TRUE(control && control->hasSessionKey());
    }
    std::optional<Response> exchange(TestSender &sender, const QByteArray &request)
    {
        // The function returns a value, so only the EXPECT_ form can be used here. A failed send
        // is recorded and the answer is still read; callers check the optional before they use it.
        EXPECT_TRUE(sender.sendRaw(request));
        return sender.readResponse();
    }
    // The receiver's side of the session, set by keyedSender. Tests read from it the ports and
    // state that the answers have to report.
    std::shared_ptr<DeviceControl> control;
};

TEST_F(Answers, OfTheControlConnection)
{
    start();
    TestSender sender;
    ASSERT_TRUE(sender.connectTo(port()));
    // The header block shared by most answers of this test, with places for the sequence number,
    // the body length and the body type.
    const QByteArray common = kServer + "CSeq: %1\r\nDate: <date>\r\nContent-Length: %2\r\nContent-Type: %3\r\n";
    auto commonWith = [&](int cseq, int length, const char *type) {
        // QByteArray::replace edits in place, so it works on a copy of common. For example,
        // commonWith(4, 32, type) yields "CSeq: 4" and "Content-Length: 32".
        return QByteArray(common).replace("%1", QByteArray::number(cseq)).replace("%2", QByteArray::number(length)).replace("%3", type);
    };
    // Each expected answer fixes the order of the headers as well as their values. The request for
    // "vs" is the odd one: its answer puts Content-Length and Date before Server and CSeq and
    // names no Content-Type, the same form as a12 in OfTheSessionForEachRequest.
    struct Case {
        QByteArray request, answer;
    } cases[] = {
        {"OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\n",
         "RTSP/1.0 200 OK\r\n" + commonWith(1, 0, "application/octet-stream") +
             "Public: ANNOUNCE, SETUP, PLAY, DESCRIBE, REDIRECT, RECORD, PAUSE, FLUSH, TEARDOWN, OPTIONS, GET_PARAMETER, "
             "SET_PARAMETER, POST, GET\r\n\r\n"},
        // No "CSeq": 0.
        {"POST /feedback RTSP/1.0\r\n\r\n", "RTSP/1.0 200 OK\r\n" + commonWith(0, 0, "application/octet-stream") + "\r\n"},
        {"POST vs RTSP/1.0\r\nCSeq: 3\r\n\r\n",
         "RTSP/1.0 200 OK\r\nContent-Length: 0\r\nDate: <date>\r\n" + kServer + "CSeq: 3\r\n\r\n"},
        {"POST /pair-setup RTSP/1.0\r\nCSeq: 4\r\nContent-Length: 32\r\n\r\n" + fromHex(keys::kSenderEdPublic),
         "RTSP/1.0 200 OK\r\n" + commonWith(4, 32, "application/octet-stream") + "\r\n" + fromHex(keys::kReceiverEdPublic)},
        // A pair-setup body of another length is not stored, and is answered the same.
        {"POST /pair-setup RTSP/1.0\r\nCSeq: 5\r\nContent-Length: 31\r\n\r\n" + QByteArray(31, 'k'),
         "RTSP/1.0 200 OK\r\n" + commonWith(5, 32, "application/octet-stream") + "\r\n" + fromHex(keys::kReceiverEdPublic)},
    };
    // The requests go out in this order over one connection, and the check after the loop depends
    // on it: the 31-byte pair-setup body follows the 32-byte one.
    for (const auto &c : cases) {
        auto r = exchange(sender, c.request);
        ASSERT_TRUE(r) << c.request.toStdString();
        EXPECT_EQ(withoutDate(r->raw), c.answer) << c.request.toStdString();
    }
    // Still the key from the 32-byte body, so the shorter body sent after it has not replaced it.
    EXPECT_EQ(bytes(receiver->connectClients().first()->rsaTools().pari().peer_ed_public), fromHex(keys::kSenderEdPublic));

    // GET /info: its head, and its list read back.
    auto info = exchange(sender, "GET /info RTSP/1.0\r\nCSeq: 6\r\n\r\n");
    // The body is used below without further checks, so a missing answer has to end the test here.
    ASSERT_TRUE(info);
    // The raw answer without its body is the head, down to the empty line. The length it states
    // has to equal the number of body bytes that were read.
    EXPECT_EQ(withoutDate(info->raw.left(info->raw.size() - info->body.size())),
              "RTSP/1.0 200 OK\r\n" + commonWith(6, info->body.size(), "application/x-apple-binary-plist") + "\r\n");
    // The signature of a binary property list, as the Content-Type of the head announces.
    EXPECT_TRUE(info->body.startsWith("bplist00"));
    // Comparing the description checks the type of a value along with the value, such as int:12
    // against real:12, without fixing how the list is laid out in bytes.
    EXPECT_EQ(plist::describe(info->body),
              "{audioFormats=[{audioInputFormats=int:67108860, audioOutputFormats=int:67108860, type=int:100}, "
              "{audioInputFormats=int:67108860, audioOutputFormats=int:67108860, type=int:101}], "
              "audioLatencies=[{audioType=str:default, inputLatencyMicros=int:3, outputLatencyMicros=int:79, type=int:100}, "
              "{audioType=str:default, inputLatencyMicros=int:3, outputLatencyMicros=int:79, type=int:101}], "
              "deviceID=str:00:1A:2B:3C:4D:5E, "
              "displays=[{features=int:14, height=int:1280, heightPhysical=false, heightPixels=int:1280, overscanned=false, "
              "refreshRate=real:12, rotation=false, uuid=str:e5f7a68d-7b0f-4305-984b-974f677a150b, width=int:1920, "
              "widthPhysical=false, widthPixels=int:1920}], "
              "features=int:130367356919, keepAliveLowPower=int:1, keepAliveSendStatsAsBody=int:1, macAddress=str:00:1A:2B:3C:4D:5E, "
              "model=str:AppleTV3,2, name=str:Apple TV, pi=str:b08f5a79-db29-4384-b456-a4784d9e6055, "
              "pk=data:" + QString::fromLatin1(keys::kReceiverEdPublic) + ", "
              "sourceVersion=str:220.68, statusFlags=int:68, vv=int:2}");
}

TEST_F(Answers, TheServicesAdvertisedOnTheListenersPort)
{
    start();
    // The records are taken by index below, so their number is asserted first. The RAOP record is
    // expected before the AirPlay one.
    ASSERT_EQ(publisher->published.size(), 2);
    const ServiceRecord &raop = publisher->published[0], &airplay = publisher->published[1];
    // Both records carry the same public key that POST /pair-setup answers with.
    const QString pk = QString::fromLatin1(keys::kReceiverEdPublic);
    EXPECT_EQ(raop, (ServiceRecord{"_raop._tcp", "Zorvane (test)", port(),
                                   {{"txtvers", "1"}, {"ch", "2"}, {"cn", "0,1,3"}, {"et", "0,3,5"}, {"sv", "false"},
                                    {"da", "true"}, {"sr", "44100"}, {"ss", "16"}, {"pw", "false"}, {"vn", "3"},
                                    {"tp", "UDP"}, {"md", "0,1,2"}, {"vs", "220.68"}, {"sm", "false"}, {"ek", "1"},
                                    {"sf", "0x4"}, {"am", "AppleTV3,2"}, {"pk", pk}}}));
    // The features text is the number that GET /info reports, split into its low and high 32 bits:
    // 0x1E times 2^32 plus 0x5A7FFFF7 is 130367356919. The device address is in lower case here
    // and in upper case there.
    EXPECT_EQ(airplay, (ServiceRecord{"_airplay._tcp", "Zorvane (test)", port(),
                                      {{"rmodel", "Mac1,0"}, {"srcvers", "220.68"}, {"features", "0x5A7FFFF7,0x1E"},
                                       {"deviceid", "00:1a:2b:3c:4d:5e"}, {"model", "AppleTV3,2"}, {"flags", "0x4"},
                                       {"pk", pk}, {"pi", "b08f5a79-db29-4384-b456-a4784d9e6055"}, {"vv", "1"}}}));
}

TEST_F(Answers, APlayAddressOfFiveCharactersOrMoreIsPostedAndStillReachesTheSession)
{
    start();
    TestSender sender;
    ASSERT_TRUE(sender.connectTo(port()));
    QStringList posted;
    // Collects the addresses in the order in which they are posted.
    const auto token = NotificationCenter::defaultCenter().addObserver(QStringLiteral("kUserNotiPlay"), [&](const Notification &n) {
        posted << n.userInfo.value(QStringLiteral("url")).toString();
    });
    // The first address has ten characters and is posted. "abcd" has four, one too few, and the
    // third body has no address at all. The session answers 200 to all three.
    for (const QByteArray body : {"Content-Location: http://h/v\nStart-Position: 0\n", "Content-Location: abcd\n", "Start: 1\n"}) {
        auto r = sender.request("POST", "/play", {{"Content-Type", "text/parameters"}}, body);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->statusLine, "RTSP/1.0 200 OK"); // the session's answer
    }
    NotificationCenter::defaultCenter().removeObserver(token);
    // Exactly one entry, so neither the short address nor the missing one was posted, not even as
    // an empty string.
    EXPECT_EQ(posted, QStringList({"http://h/v"}));
}

TEST(ServiceRecordParts, TheHardwareAddressInEachForm)
{
    // txt is the lower-case form used for deviceid in the AirPlay service record, info the
    // upper-case form found in the GET /info list.
    struct Case {
        QString deviceId;
        const char *txt, *info;
    } cases[] = {
        {"00:1A:2B:3C:4D:5E", "00:1a:2b:3c:4d:5e", "00:1A:2B:3C:4D:5E"},
        {"ff:ee:dd:cc:bb:aa", "ff:ee:dd:cc:bb:aa", "FF:EE:DD:CC:BB:AA"},
        {QString(), "00:00:00:00:00:00", "00:00:00:00:00:00"},         // no Ethernet-type interface
        {"00:1A:2B:3C:4D", "00:00:00:00:00:00", "00:00:00:00:00:00"},    // fewer than six parts
        {"00:1A:2B:3C:4D:5", "00:00:00:00:00:00", "00:00:00:00:00:00"},  // a part of one digit
        {"00:1A:2B:3C:4D:ZZ", "00:00:00:00:00:00", "00:00:00:00:00:00"}, // not hexadecimal
    };
    for (const auto &c : cases) {
        // Input that is not six two-digit hexadecimal parts gives the all-zero address instead of
        // an error. One bad part discards the rest: "00:1A:2B:3C:4D:5" does not keep its first
        // five parts.
        const HardwareAddress address = hardwareAddressFromDeviceId(c.deviceId);
        // Six parts of two digits and five colons make 17 characters, plus the terminating zero.
        char text[18];
        utils_hwaddr_airplay(text, address);
        EXPECT_STREQ(text, c.txt) << c.deviceId.toStdString();
        EXPECT_EQ(upperCaseAddress(address), QLatin1String(c.info)) << c.deviceId.toStdString();
    }
}

TEST_F(Answers, OfTheSessionForEachRequest)
{
    start();
    TestSender sender;
    // The requests below use the connection that was paired and set up here.
    keyedSender(sender);
    const QByteArray uri = "rtsp://127.0.0.1/1234";
    // The session's plain answer without a body, expected for several methods and also for a
    // target it does not know.
    const QByteArray a12 = "RTSP/1.0 200 OK\r\nContent-Length: 0\r\nDate: <date>\r\n" + kServer + "CSeq: 8\r\n\r\n";
    // The lengths count the line end: "volume" with CR LF is 8 bytes and "Volume: 1.0" with CR LF
    // is 13. "volum2" differs in one character and gets an empty type and no body. The
    // Audio-Jack-Status line is present in some answers only, and its place varies.
    struct Case {
        QByteArray request, answer;
    } cases[] = {
        {"GET_PARAMETER " + uri + " RTSP/1.0\r\nCSeq: 8\r\nContent-Type: text/parameters\r\nContent-Length: 8\r\n\r\nvolume\r\n",
         "RTSP/1.0 200 OK\r\nContent-Type: text/parameters\r\nContent-Length: 13\r\nDate: <date>\r\n" + kServer + "CSeq: 8\r\n" + kJack +
             "\r\nVolume: 1.0\r\n"},
        {"GET_PARAMETER " + uri + " RTSP/1.0\r\nCSeq: 8\r\nContent-Length: 6\r\n\r\nvolum2",
         "RTSP/1.0 200 OK\r\nContent-Type: \r\nContent-Length: 0\r\nDate: <date>\r\n" + kServer + "CSeq: 8\r\n" + kJack + "\r\n"},
        {"SET_PARAMETER " + uri + " RTSP/1.0\r\nCSeq: 8\r\nContent-Type: text/parameters\r\nContent-Length: 18\r\n\r\nvolume: -11.123456",
         "RTSP/1.0 200 OK\r\nDate: <date>\r\n" + kServer + "CSeq: 8\r\n" + kJack + "\r\n"},
        {"RECORD " + uri + " RTSP/1.0\r\nCSeq: 8\r\n\r\n",
         "RTSP/1.0 200 OK\r\nAudio-Latency: 441\r\n" + kJack + "Date: <date>\r\n" + kServer + "CSeq: 8\r\n\r\n"},
        {"FLUSH " + uri + " RTSP/1.0\r\nCSeq: 8\r\nRTP-Info: seq=1234;rtptime=5\r\n\r\n",
         "RTSP/1.0 200 OK\r\nContent-Length: 0\r\nDate: <date>\r\nRTP-Info: rtptime=1147914212\r\n" + kServer + "CSeq: 8\r\n\r\n"},
        // Dispatched by the method: a word in the URI does not turn a FLUSH into a photo.
        {"FLUSH rtsp://127.0.0.1/photo RTSP/1.0\r\nCSeq: 8\r\n\r\n",
         "RTSP/1.0 200 OK\r\nContent-Length: 0\r\nDate: <date>\r\nRTP-Info: rtptime=1147914212\r\n" + kServer + "CSeq: 8\r\n\r\n"},
        {"TEARDOWN " + uri + " RTSP/1.0\r\nCSeq: 8\r\n\r\n", a12},
        {"ANNOUNCE " + uri + " RTSP/1.0\r\nCSeq: 8\r\n\r\n", a12},
        {"POST /reverse HTTP/1.1\r\nCSeq: 8\r\n\r\n", a12},
        {"PUT /photo HTTP/1.1\r\nCSeq: 8\r\nContent-Length: 3\r\n\r\njpg", a12},
        {"POST /unknown RTSP/1.0\r\nCSeq: 8\r\n\r\n", a12},
    };
    // TEARDOWN does not end the exchange: the rows after it are answered over the same connection.
    // Each request carries CSeq 8, so the answers have to repeat the request's number and not
    // count on their own.
    for (const auto &c : cases) {
        auto r = exchange(sender, c.request);
        ASSERT_TRUE(r) << c.request.toStdString();
        EXPECT_EQ(withoutDate(r->raw), c.answer) << c.request.toStdString();
    }

    // The video-address mode: the play address comes back in the access log.
    const QByteArray play = plist::toBinary(plist::dict({{"Content-Location", plist::str("http://example.invalid/v.m3u8")}}));
    // Content-Length is taken from the encoded list, because the size of the binary form is not
    // written out anywhere in the test.
    auto r = exchange(sender, "POST /play HTTP/1.1\r\nCSeq: 8\r\nContent-Type: application/x-apple-binary-plist\r\nContent-Length: " +
                                  QByteArray::number(play.size()) + "\r\n\r\n" + play);
    ASSERT_TRUE(r);
    EXPECT_EQ(withoutDate(r->raw), a12);
    // The address is kept in the session, from where the access log below has to return it as its
    // uri.
    EXPECT_EQ(control->contentLocation, QStringLiteral("http://example.invalid/v.m3u8"));
    // Here head is only the Content-Type value and body the description of the decoded list; the
    // remaining header lines are the same for all three and are added in the loop.
    struct PlistCase {
        QByteArray request, head, body;
    } lists[] = {
        {"GET /playback-info HTTP/1.1\r\nCSeq: 8\r\n\r\n", "text/x-apple-plist+xml",
         "{duration=int:60, loadedTimeRanges=[{duration=int:51, start=real:0}], playbackBufferEmpty=int:1, "
         "playbackBufferFull=int:0, playbackLikelyToKeepUp=int:1, position=int:18, rate=int:1, readyToPlay=int:1, "
         "seekableTimeRanges=[{duration=int:1801, start=real:0}]}"},
        {"PUT /setProperty?actionAtItemEnd HTTP/1.1\r\nCSeq: 8\r\n\r\n", "application/x-apple-binary-plist",
         "{errorCode=int:0, value=[{bytes=int:1818336, c-duration-downloaded=int:70, c-duration-watched=real:18.15410202741623, "
         "c-frames-dropped=int:0, c-observed-bitrate=real:14598047.30236747, c-overdue=int:0, c-stalls=int:0, "
         "c-start-time=real:0, c-startup-time=real:0.27732497453689575, cs-guid=str:B475F105-78FD-4200-96BC-148BAB6DAC11, "
         "date=date, s-ip=str:127.0.0.1, s-ip-changes=int:0, sc-count=int:7, uri=str:http://example.invalid/v.m3u8}]}"},
        {"POST /getProperty?playbackAccessLog HTTP/1.1\r\nCSeq: 8\r\n\r\n", "application/x-apple-binary-plist", "{errorCode=int:0}"},
    };
    // These requests need the POST /play above, whose address the second one expects. That log
    // comes back for setProperty?actionAtItemEnd, while getProperty?playbackAccessLog gets just an
    // error code of 0. The log's date is described as "date" alone, so its value is not compared.
    for (const auto &c : lists) {
        auto answer = exchange(sender, c.request);
        ASSERT_TRUE(answer) << c.request.toStdString();
        EXPECT_EQ(withoutDate(answer->raw.left(answer->raw.size() - answer->body.size())),
                  "RTSP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(answer->body.size()) + "\r\nDate: <date>\r\nContent-Type: " +
                      c.head + "\r\n" + kServer + "CSeq: 8\r\n\r\n")
            << c.request.toStdString();
        EXPECT_EQ(plist::describe(answer->body), QString::fromLatin1(c.body)) << c.request.toStdString();
    }
}

TEST_F(Answers, OfTheSetupForms)
{
    start();
    TestSender sender;
    keyedSender(sender);
    // Answers built on this head carry no Server line, unlike those for the video and sound
    // streams further down.
    const QByteArray head = "RTSP/1.0 200 OK\r\nContent-Length: 0\r\nDate: <date>\r\nCSeq: %1\r\n";
    // Sends a SETUP with the given extra headers, which must bring their own line ends.
    // Content-Length is added only when there is a body, so the header forms go out without one.
    auto setup = [&](const QByteArray &headers, const QByteArray &body = {}) {
        return exchange(sender, "SETUP rtsp://127.0.0.1/1234 RTSP/1.0\r\nCSeq: 20\r\n" + headers +
                                    (body.isEmpty() ? QByteArray() : "Content-Length: " + QByteArray::number(body.size()) + "\r\n") +
                                    "\r\n" + body);
    };
    // The sender's real UDP ports, so the receiver is pointed at sockets that exist.
    const QByteArray t = QByteArray::number(sender.timingPort()), c = QByteArray::number(sender.controlUdpPort());
    const QByteArray h20 = QByteArray(head).replace("%1", "20");

    // The header forms: UDP (A2) and TCP (A1); the timing and control sockets follow the sender's ports.
    auto udp = setup("Transport: RTP/AVP/UDP;unicast;mode=record;timing_port=" + t + ";control_port=" + c + "\r\n");
    ASSERT_TRUE(udp);
    // The expected ports are read from the session after the answer, so the answer has to name the
    // ports the session holds. The jack line has another wording than kJack and is therefore
    // written out.
    EXPECT_EQ(withoutDate(udp->raw), h20 + "Session: 1\r\nAudio-Jack-Status: Connected\r\nTransport: RTP/AVP/UDP; unicast; "
                                           "mode=record; timing_port=" + QByteArray::number(control->timingPort()) +
                                           "; events; control_port=" + QByteArray::number(control->controlPort()) +
                                           "; server_port=" + QByteArray::number(control->udpDataPort()) + "\r\n\r\n");
    // The comparison above would also hold if both sides said 0, so the ports are checked to be
    // real ones.
    for (quint16 p : {control->timingPort(), control->controlPort(), control->udpDataPort()})
        EXPECT_NE(p, 0);
    auto tcp = setup("Transport: RTP/AVP/TCP;unicast;interleaved=0-1;mode=record;control_port=" + c + "\r\n");
    ASSERT_TRUE(tcp);
    // The TCP form names only server_port, and that is the session's TCP sound port instead of the
    // UDP data port.
    EXPECT_EQ(withoutDate(tcp->raw), h20 + "Session: 1\r\nAudio-Jack-Status: Connected\r\nTransport: RTP/AVP/TCP; unicast; "
                                           "interleaved=0-1; mode=record; server_port=" +
                                           QByteArray::number(control->soundTcpPort()) + "\r\n\r\n");

    // The property-list forms.
    const QByteArray plistType = "Content-Type: application/x-apple-binary-plist\r\n";
    auto list = [&](const plist::Node &n) { return plist::toBinary(n); };
    // An empty streams array is still a stream request: it gets the Session and jack lines but no
    // body.
    auto empty = setup(plistType, list(plist::dict({{"streams", plist::array({})}})));
    ASSERT_TRUE(empty);
    EXPECT_EQ(withoutDate(empty->raw), h20 + "Session: 1\r\n" + kJack + "\r\n");
    // A stream of a type other than the 110 and 96 used below gets 200 with the bare head, so
    // neither a Session line nor ports.
    auto other = setup(plistType, list(plist::dict({{"streams", plist::array({plist::dict({{"type", plist::integer(120)}})})}})));
    ASSERT_TRUE(other);
    EXPECT_EQ(withoutDate(other->raw), h20 + "\r\n");
    // Not a property list: a list without keys, the session set-up.
    auto garbage = setup(plistType, "not a list");
    ASSERT_TRUE(garbage);
    EXPECT_EQ(withoutDate(garbage->raw), h20 + "\r\n");

    auto video = sender.setupVideo(-5);
    ASSERT_TRUE(video);
    // Head and body are checked apart: the head as exact bytes, the list through its description.
    const QByteArray videoHead = withoutDate(video->raw.left(video->raw.size() - video->body.size()));
    // The sender numbers this request itself, so the CSeq is taken from the answer; its place is
    // checked here, not its value.
    EXPECT_EQ(videoHead, "RTSP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(video->body.size()) +
                             "\r\nDate: <date>\r\nContent-Type: application/x-apple-binary-plist\r\n" + kServer + "CSeq: " +
                             video->header("CSeq") + "\r\n\r\n");
    // One video stream is reported, with the event and timing ports beside the streams array and
    // the data port inside it.
    EXPECT_EQ(plist::describe(video->body), QStringLiteral("{eventPort=int:%1, streams=[{dataPort=int:%2, type=int:110}], timingPort=int:%3}")
                                                .arg(control->eventPort())
                                                .arg(control->dataPort())
                                                .arg(control->timingPort()));

    // Sound: with "eventPort" below version 230 (A6), without from 230 (A7).
    for (const QByteArray version : {"AirPlay/220.68", "AirPlay/230.0"}) {
        // Changes the version the sender claims in its next request; the session itself stays the
        // same for both rounds.
        sender.userAgent = version;
        auto sound = sender.setupSound(0x40000, sender.controlUdpPort());
        ASSERT_TRUE(sound);
        // The sound answer orders its headers differently from the video one: Session precedes
        // Content-Type, and the jack line stands between Server and CSeq.
        EXPECT_EQ(withoutDate(sound->raw.left(sound->raw.size() - sound->body.size())),
                  "RTSP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(sound->body.size()) +
                      "\r\nDate: <date>\r\nSession: 1\r\nContent-Type: application/x-apple-binary-plist\r\n" + kServer + kJack +
                      "CSeq: " + sound->header("CSeq") + "\r\n\r\n");
        const QString streams = QStringLiteral("streams=[{controlPort=int:%1, dataPort=int:%2, type=int:96}]")
                                    .arg(control->controlPort())
                                    .arg(control->udpDataPort());
        // QString::arg fills the lowest-numbered place still open. In the second template that is
        // %2, so streams lands there although no %1 exists, and in both cases %3 is left for the
        // timing port passed below.
        const QString expected = version.startsWith("AirPlay/220")
                                     ? QStringLiteral("{eventPort=int:%1, %2, timingPort=int:%3}").arg(control->eventPort()).arg(streams)
                                     : QStringLiteral("{%2, timingPort=int:%3}").arg(streams);
        EXPECT_EQ(plist::describe(sound->body), expected.arg(control->timingPort())) << version.toStdString();
    }
}

TEST_F(Answers, StreamSetupsNeedASessionKey)
{
    start();
    TestSender sender;
    // Pairs without keyedSender, which would assert that a session key exists.
    pair(sender);
    // A key the scheme does not open: no session key, so no streams.
    auto session = sender.setupSession(sessionKey, eiv, {}, {}, QByteArray(72, 'x'));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->statusLine, "RTSP/1.0 200 OK");
    // The local variable session hides the fixture's method of that name, hence this->.
    EXPECT_FALSE(this->session()->hasSessionKey());
    EXPECT_EQ(bytes(receiver->connectClients().first()->rsaTools().pari().session_eiv), eiv); // stored all the same
    // Both requests are sent while the list is built, before the first answer is checked. Video
    // and sound have to be refused alike.
    for (auto answer : {sender.setupVideo(1), sender.setupSound(0x40000, 0)}) {
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->statusLine, "RTSP/1.0 403 Forbidden");
    }
    EXPECT_EQ(delegate.events.size(), 1); // accepted, never connected
}

TEST_F(Answers, AConnectionIdleAfterAnAnswerClosesAfterFiveSeconds)
{
    start();
    TestSender sender;
    ASSERT_TRUE(sender.connectTo(port()));
    ASSERT_TRUE(sender.request("OPTIONS", "*"));
    // 4.9 is just inside the limit of five seconds, so the next request still finds the connection
    // open.
    clock.advance(4.9);
    ASSERT_TRUE(sender.request("POST", "/feedback")); // in time: the limit starts again
    // Now 9.8 seconds have passed since the first answer but only 4.9 since the second. The
    // connection would be closed by now if the limit had not started again.
    clock.advance(4.9);
    EXPECT_FALSE(sender.waitForClose(0.2));
    // Brings the time since the second answer to 5.1 seconds, past the limit.
    clock.advance(0.2);
    EXPECT_TRUE(sender.waitForClose());
    // The receiver may drop the connection from its list a little after the sender sees it close,
    // so this is waited for.
    EXPECT_TRUE(waitFor([&] { return receiver->connectClients().isEmpty(); }));
}

TEST_F(Answers, AConnectionWithoutAFirstRequestIsClosed)
{
    ReceiverOptions options;
    // Sets the limit explicitly, so the times below do not depend on the default.
    options.firstRequestTimeout = 10;
    start(1, options);
    TestSender sender;
    ASSERT_TRUE(sender.connectTo(port()));
    // The receiver has to know the connection before the clock moves; otherwise the 9.9 seconds
    // could pass before its limit starts to run.
    ASSERT_TRUE(waitFor([&] { return receiver->connectClients().size() == 1; }));
    // Just short of the ten seconds, so the connection has to be open still. The next step brings
    // the total to 10.1.
    clock.advance(9.9);
    EXPECT_FALSE(sender.waitForClose(0.2));
    clock.advance(0.2);
    EXPECT_TRUE(sender.waitForClose());
    EXPECT_TRUE(waitFor([&] { return receiver->connectClients().isEmpty(); }));
}

} // namespace
} // namespace zv::test
