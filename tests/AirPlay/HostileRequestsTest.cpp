// Hostile and broken input on the control port: each case on a connection of its own gets an error answer,
// a closed connection or its normal answer, never a crash, and a new connection is answered after it.
// Also the limits on connections, the port that cannot be taken and the random source that fails.
#include "ReceiverFixture.h"

#include <QTcpServer>

#include <thread>

namespace zv::test {
namespace {

// Content-Length is taken from the body's real size, so the request is framed correctly whatever
// the body holds. A case built with it therefore tests how the body is read, not how the request
// is split.
QByteArray setupWith(const QByteArray &body)
{
    return "SETUP rtsp://127.0.0.1/1 RTSP/1.0\r\nCSeq: 3\r\nContent-Type: application/x-apple-binary-plist\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Takes the raw message and adds no header bytes to it, so a case can also choose a wrong length.
// A first message is 68 bytes: 4 of header and two keys of 32. The 67-byte case is one short of
// that.
QByteArray pairVerifyWith(const QByteArray &body)
{
    return "POST /pair-verify RTSP/1.0\r\nCSeq: 2\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// A binary list whose one array is referenced twice at every level: 2^depth nodes from a few hundred bytes.
QByteArray sharedReferenceBomb(int depth)
{
    // Objects 0 to depth-1 are arrays of two references, both to the next object, and the last
    // object is a plain false. With depth 40 that is 8 + 40 * 3 + 1 = 129 bytes before the offset
    // table, 41 * 2 for the table and 32 for the trailer: 243 bytes that unfold to 2^40 leaves if
    // every reference is followed. References and the object count are written as one byte, so
    // depth must stay below 255.
    QByteArray b = "bplist00";
    QList<int> offsets;
    for (int i = 0; i <= depth; ++i) {
        offsets << int(b.size());
        if (i < depth)
            b += QByteArray("\xA2") + char(i + 1) + char(i + 1);
        else
            b += '\x08';
    }
    const int table = int(b.size());
    // Each offset is two bytes, high byte first. The QByteArray around the low byte is needed:
    // char + char would add the two as integers and append a single byte.
    for (int o : offsets)
        b += char(o >> 8) + QByteArray(1, char(o & 0xFF));
    // The trailer of a binary list ends the file: byte 6 is the size of an offset (2), byte 7 the
    // size of a reference (1), bytes 8 to 15 the object count, 16 to 23 the top object and 24 to
    // 31 the table's position. Numbers are big-endian, so small values go into the last bytes, and
    // the top object stays 0, the outermost array.
    QByteArray trailer(32, '\0');
    trailer[6] = 2;
    trailer[7] = 1;
    trailer[15] = char(depth + 1);
    trailer[30] = char(table >> 8);
    trailer[31] = char(table & 0xFF);
    return b + trailer;
}

// An XML list of nested arrays.
QByteArray deepXml(int depth)
{
    // Every array is closed again, so the text is well-formed and its depth is the only unusual
    // thing about it. At 4000 levels the tags alone take 4000 * (7 + 8) = 60000 bytes.
    return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + QByteArray("<array>").repeated(depth) +
           QByteArray("</array>").repeated(depth) + "</plist>";
}

QByteArray manyHeaders(int n)
{
    // The names differ (X-H0, X-H1 and so on), so no two headers can be merged into one, and the
    // empty line at the end completes the head.
    QByteArray r = "OPTIONS * RTSP/1.0\r\n";
    for (int i = 0; i < n; ++i)
        r += "X-H" + QByteArray::number(i) + ": v\r\n";
    return r + "\r\n";
}

class HostileRequests : public ReceiverFixture {};

TEST_F(HostileRequests, AreAnsweredOrClosedAndTheReceiverGoesOn)
{
    // The ending decides what the test waits for. Answered does not check whether the connection
    // stays open. AnsweredThenClosed wants the close announced in the answer and then carried out.
    // With ClosedSilently no answer is read and it is the test that hangs up, in the middle of a
    // request.
    enum Ending { Answered, AnsweredThenClosed, ClosedSilently };
    struct Case {
        const char *what;
        QList<QByteArray> writes; // sent one after the other, with a pause between
        QByteArray status;        // the status line of each answer, when there is one
        Ending ending;
        // Each of these answers must carry the same status line. Only the joined requests, two in
        // a single write, expect more than one.
        int answers = 1;
    } cases[] = {
        {"split writes", {"OPT", "IONS * RTSP/1.0\r\nCS", "eq: 1\r\n\r", "\n"}, "RTSP/1.0 200 OK", Answered},
        {"joined requests", {"OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\nOPTIONS * RTSP/1.0\r\nCSeq: 2\r\n\r\n"}, "RTSP/1.0 200 OK", Answered, 2},
        {"truncated head", {"OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n"}, {}, ClosedSilently},
        {"truncated body", {setupWith("bplist00").left(90)}, {}, ClosedSilently},
        {"oversized Content-Length", {"SETUP x RTSP/1.0\r\nContent-Length: 2000000000\r\n\r\n"}, "RTSP/1.0 413 Request Entity Too Large", AnsweredThenClosed},
        {"Content-Length not a number", {"SETUP x RTSP/1.0\r\nContent-Length: ten\r\n\r\n"}, "RTSP/1.0 400 Bad Request", AnsweredThenClosed},
        {"64 KiB request line", {"GET /" + QByteArray(64 * 1024, 'x') + " RTSP/1.0\r\n\r\n"}, "RTSP/1.0 414 Request-URI Too Long", AnsweredThenClosed},
        {"200 headers", {manyHeaders(200)}, "RTSP/1.0 431 Request Header Fields Too Large", AnsweredThenClosed},
        {"binary noise", {QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15)}, "RTSP/1.0 400 Bad Request", AnsweredThenClosed},
        {"pair-verify without a body", {pairVerifyWith({})}, "RTSP/1.0 400 Bad Request", AnsweredThenClosed},
        {"pair-verify of 67 bytes", {pairVerifyWith(QByteArray(67, '\x01'))}, "RTSP/1.0 400 Bad Request", AnsweredThenClosed},
        {"pair-verify message 2 first", {pairVerifyWith(QByteArray(68, '\x02'))}, "RTSP/1.0 470 Connection Authorization Required", AnsweredThenClosed},
        {"pair-verify with a zero key", {pairVerifyWith(QByteArray(1, '\x01') + QByteArray(67, '\0'))}, "RTSP/1.0 500 Internal Server Error", AnsweredThenClosed},
        // Wrong types and hostile lists in SETUP bodies read as lists without those keys.
        {"streams of the wrong type", {setupWith(plist::toBinary(plist::dict({{"streams", plist::str("x")}})))}, "RTSP/1.0 200 OK", Answered},
        {"stream type of the wrong type",
         {setupWith(plist::toBinary(plist::dict({{"streams", plist::array({plist::dict({{"type", plist::str("110")}})})}})))},
         "RTSP/1.0 200 OK", Answered},
        {"ekey and name of the wrong type",
         {setupWith(plist::toBinary(plist::dict({{"ekey", plist::str("k")}, {"eiv", plist::integer(3)}, {"name", plist::integer(1)}})))},
         "RTSP/1.0 200 OK", Answered},
        {"a list of shared references", {setupWith(sharedReferenceBomb(40))}, "RTSP/1.0 200 OK", Answered},
        {"a list nested 4000 deep", {setupWith(deepXml(4000))}, "RTSP/1.0 200 OK", Answered},
        {"a play body nested 4000 deep",
         {"POST /play HTTP/1.1\r\nContent-Length: " + QByteArray::number(deepXml(4000).size()) + "\r\n\r\n" + deepXml(4000)},
         "RTSP/1.0 200 OK", Answered},
    };
    // One receiver serves all the cases, so harm done by one of them would also show in those that
    // follow.
    start();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TestSender sender;
        ASSERT_TRUE(sender.connectTo(port()));
        for (const auto &w : c.writes) {
            ASSERT_TRUE(sender.sendRaw(w));
            // The pause lets the receiver read a piece before the next one is sent. Without it the
            // split writes could arrive joined and the case would test nothing new.
            spin(0.02);
        }
        if (c.ending == ClosedSilently) {
            sender.disconnect();
        } else {
            // Declared outside the loop because the check for the Connection header below needs
            // the last answer read.
            std::optional<Response> answer;
            for (int i = 0; i < c.answers; ++i) {
                answer = sender.readResponse();
                ASSERT_TRUE(answer) << "answer " << i + 1;
                EXPECT_EQ(answer->statusLine, c.status);
            }
            if (c.ending == AnsweredThenClosed) {
                EXPECT_EQ(answer->header("Connection"), "close");
                EXPECT_TRUE(sender.waitForClose());
            }
        }
        // The receiver still answers a new connection.
        TestSender next;
        // In the Answered cases the first sender is still connected here, so the new connection is
        // served beside it and not in its place.
        ASSERT_TRUE(next.connectTo(port()));
        auto options = next.request("OPTIONS", "*");
        ASSERT_TRUE(options);
        EXPECT_EQ(options->statusLine, "RTSP/1.0 200 OK");
    }
}

TEST_F(HostileRequests, AFailedSignatureClosesTheConnection)
{
    start();
    TestSender sender;
    ASSERT_TRUE(sender.connectTo(port()));
    ASSERT_TRUE(sender.pairSetup());
    ASSERT_TRUE(sender.pairVerify1());
    auto answer = sender.pairVerify2(true);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->statusLine, "RTSP/1.0 470 Connection Authorization Required");
    EXPECT_EQ(answer->header("Connection"), "close");
    EXPECT_TRUE(sender.waitForClose());
    // A closed socket is not enough: the client must also leave the receiver's list, which may
    // happen a little later, hence the wait.
    EXPECT_TRUE(waitFor([&] { return receiver->connectClients().isEmpty(); }));
}

TEST_F(HostileRequests, ARandomSourceThatFailsFailsThePairing)
{
    start(0); // the identity, and no bytes for any pair-verify
    TestSender sender;
    ASSERT_TRUE(sender.connectTo(port()));
    // Pairing set-up still succeeds without random bytes. The first pair-verify message is the
    // step that needs them, so the error has to appear there.
    ASSERT_TRUE(sender.pairSetup());
    auto answer = sender.pairVerify1();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->statusLine, "RTSP/1.0 500 Internal Server Error");
    EXPECT_TRUE(sender.waitForClose());

    // Without bytes for its identity the receiver does not start at all.
    ScriptedRandom empty;
    ReceiverOptions options;
    options.listenAddress = QHostAddress(QHostAddress::LocalHost);
    // Port 0 lets the system choose a free port, so a start that fails here cannot be blamed on a
    // port in use.
    options.port = 0;
    options.random = &empty;
    // A publisher apart from the fixture's, so that the receiver already running cannot affect the
    // check that nothing was published.
    auto publisher2 = std::make_shared<FakePublisher>();
    options.publisher = publisher2;
    JZAirplayManager without(options);
    EXPECT_FALSE(without.startAirPlayForSize(QSizeF(1920, 1280), QStringLiteral("x")));
    EXPECT_TRUE(publisher2->published.isEmpty());
}

TEST_F(HostileRequests, ConnectionsBeyondTheCapAreClosed)
{
    ReceiverOptions options;
    options.maxConnections = 3;
    start(1, options);
    std::vector<std::unique_ptr<TestSender>> senders;
    for (int i = 0; i < 3; ++i) {
        senders.push_back(std::make_unique<TestSender>());
        ASSERT_TRUE(senders.back()->connectTo(port()));
    }
    // A connect can succeed while the connection still waits in the system's queue. All three must
    // be counted by the receiver before the extra one comes, or the extra one might not be the one
    // over the cap.
    ASSERT_TRUE(waitFor([&] { return receiver->connectClients().size() == 3; }));
    TestSender extra;
    // Connecting works even over the cap; the refusal shows only in the close that follows.
    ASSERT_TRUE(extra.connectTo(port()));
    EXPECT_TRUE(extra.waitForClose());
    EXPECT_EQ(receiver->connectClients().size(), 3);
    senders.front()->disconnect();
    // The place is free only once the receiver has noticed the disconnect. Connecting earlier
    // could still meet a full list.
    ASSERT_TRUE(waitFor([&] { return receiver->connectClients().size() == 2; }));
    TestSender later;
    ASSERT_TRUE(later.connectTo(port()));
    // An answer is the proof that the connection was taken, since the extra one could connect too.
    EXPECT_TRUE(later.request("OPTIONS", "*"));
}

TEST_F(HostileRequests, APortThatCannotBeTakenIsNotAdvertised)
{
    QTcpServer holder;
    // The system picks the port and the holder keeps it until the end of the test, so the receiver
    // is sure to find it in use.
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    ReceiverOptions options;
    options.listenAddress = QHostAddress(QHostAddress::LocalHost);
    options.port = holder.serverPort();
    options.publisher = publisher;
    // The receiver gets the bytes for its identity, so that the start fails because of the port
    // and not, as in the random source test, for want of an identity.
    random.blocks.push_back(fromHex(keys::kReceiverEdSeed));
    options.random = &random;
    JZAirplayManager busy(options);
    EXPECT_FALSE(busy.startAirPlayForSize(QSizeF(1920, 1280), QStringLiteral("x")));
    EXPECT_TRUE(publisher->published.isEmpty());
    EXPECT_EQ(busy.listeningPort(), 0);
}

} // namespace
} // namespace zv::test
