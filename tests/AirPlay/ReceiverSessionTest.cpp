// A sender's whole control road through a receiver of its own: acceptance, pairing checked against an
// independent computation with fixed test keys, a session set up with a ZVK1 key, the reports of the
// receiver and the session in their order, and the end of the connection.
#include "ReceiverFixture.h"

#include "AirPlay/ServiceRecords.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zv::test {
namespace {

class ReceiverSession : public ReceiverFixture {};

// A counter block plus n, as one big-endian number.
QByteArray addToCounter(QByteArray counter, int n)
{
    for (int i = counter.size() - 1; i >= 0 && n; --i) {
        const int v = quint8(counter[i]) + n;
        counter[i] = char(v & 0xFF);
        n = v >> 8;
    }
    return counter;
}

bool canConnect(quint16 port)
{
    const int fd = connectTcp("127.0.0.1", port);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

TEST_F(ReceiverSession, PairsSetsUpAndEndsInTheOrderGiven)
{
    start();
    TestSender sender;
    ASSERT_TRUE(sender.connectTo(port()));
    ASSERT_TRUE(waitFor([&] { return receiver->connectClients().size() == 1; }));
    const auto device = receiver->connectClients().first();
    const auto control = device->deviceControl;
    ASSERT_TRUE(control);
    EXPECT_EQ(control->device(), device);
    // The client's view of connectHander, in front of the receiver's own.
    QStringList &events = delegate.events;
    auto receiversOwn = control->connectHander;
    control->connectHander = [&, receiversOwn](DeviceControl &s, bool connected) {
        events << QStringLiteral("hander %1").arg(connected);
        receiversOwn(s, connected);
    };

    // pair-setup answers the receiver's long-term key, the one the services advertise.
    auto setupAnswer = sender.pairSetup();
    ASSERT_TRUE(setupAnswer);
    EXPECT_EQ(setupAnswer->body, fromHex(keys::kReceiverEdPublic));
    for (const auto &record : publisher->published) {
        const auto pk = std::find_if(record.txt.begin(), record.txt.end(), [](const auto &p) { return p.first == "pk"; });
        ASSERT_NE(pk, record.txt.end());
        EXPECT_EQ(pk->second.toLatin1(), QByteArray(keys::kReceiverEdPublic)) << record.type.toStdString();
    }

    // Message 1: the receiver's X25519 key, then its signature of (its key, ours) under the keystream that
    // the shared secret gives, byte for byte as the sender computes them itself.
    auto first = sender.pairVerify1();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->statusLine, "RTSP/1.0 200 OK");
    const QByteArray rx = fromHex(keys::kReceiverX25519Public), sx = fromHex(keys::kSenderX25519Public);
    const QByteArray shared = fromHex(keys::kSharedSecret);
    const QByteArray signature = crypto::ed25519Sign(keyFromHex<32>(keys::kReceiverEdSeed), rx + sx);
    const QByteArray expected = rx + crypto::aesCtr(crypto::sha512("Pair-Verify-AES-Key" + shared).left(16),
                                                    crypto::sha512("Pair-Verify-AES-IV" + shared).left(16), signature);
    EXPECT_EQ(first->body.toHex(), expected.toHex());
    EXPECT_EQ(sender.sharedSecret, shared);
    EXPECT_TRUE(sender.receiverSignatureValid);
    const pari_Data &pairing = device->rsaTools().pari();
    EXPECT_EQ(bytes(pairing.shared_secret), shared);
    EXPECT_EQ(bytes(pairing.audio_secret), shared);
    EXPECT_EQ(bytes(pairing.peer_ecdh_public), sx);
    EXPECT_EQ(bytes(pairing.peer_ed_public), fromHex(keys::kSenderEdPublic));

    // Message 2 continues the keystream at counter + 4 blocks; the receiver checks our signature.
    auto second = sender.pairVerify2();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->statusLine, "RTSP/1.0 200 OK");
    EXPECT_EQ(second->header("Content-Length"), "0");
    EXPECT_TRUE(device->rsaTools().isVerified());
    // Both messages used 4 blocks of the keystream each.
    EXPECT_EQ(bytes(pairing.verify_aes.counter()).toHex(), addToCounter(bytes(pairing.verify_counter), 8).toHex());

    // The session SETUP: its key from the ZVK1 ekey, the sender's name and model, answer A3.
    auto session = sender.setupSession(sessionKey, eiv, QStringLiteral("Ana\u0007's iPhone"), QStringLiteral("iPhone14,2"));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->statusLine, "RTSP/1.0 200 OK");
    EXPECT_TRUE(control->hasSessionKey());
    EXPECT_EQ(bytes(pairing.session_key), sessionKey);
    EXPECT_EQ(bytes(pairing.session_eiv), eiv);
    EXPECT_EQ(device->name(), QStringLiteral("Ana's iPhone"));
    EXPECT_EQ(device->model(), QStringLiteral("iPhone14,2"));
    EXPECT_EQ(receiver->connectClients(), QList<std::shared_ptr<AirDevice>>{device});
    const quint16 videoPort = control->dataPort(), eventPort = control->eventPort();
    ASSERT_NE(videoPort, 0);
    EXPECT_TRUE(canConnect(videoPort));

    // Closing the control connection ends the session: out of the list first, then reported (by the
    // connection and again by the session), then the client hears NO; the stream sockets are gone.
    sender.disconnect();
    ASSERT_TRUE(waitFor([&] { return events.size() == 6; }));
    EXPECT_TRUE(receiver->connectClients().isEmpty());
    const QString id = device->identity();
    EXPECT_EQ(events, QStringList({"will " + id, "hander 1", "did " + id, "gone " + id, "gone " + id, "hander 0"}));
    EXPECT_FALSE(delegate.offMainThread);
    EXPECT_EQ(control->device(), nullptr);
    EXPECT_FALSE(canConnect(videoPort));
    EXPECT_FALSE(canConnect(eventPort));
}

TEST_F(ReceiverSession, SendersAreListedInAcceptanceOrderEachWithItsOwnSession)
{
    start(2);
    TestSender a, b;
    ASSERT_TRUE(a.connectTo(port()));
    ASSERT_TRUE(waitFor([&] { return receiver->connectClients().size() == 1; }));
    ASSERT_TRUE(b.connectTo(port()));
    ASSERT_TRUE(waitFor([&] { return receiver->connectClients().size() == 2; }));
    const auto first = receiver->connectClients()[0], second = receiver->connectClients()[1];
    EXPECT_NE(first->identity(), second->identity());
    EXPECT_NE(first->deviceControl, second->deviceControl);
    EXPECT_NE(&first->rsaTools(), &second->rsaTools());
    EXPECT_EQ(delegate.events, QStringList({"will " + first->identity(), "will " + second->identity()}));
    // Each answers on its own connection, the first closing takes only itself away.
    EXPECT_TRUE(b.request("OPTIONS", "*"));
    a.disconnect();
    ASSERT_TRUE(waitFor([&] { return receiver->connectClients().size() == 1; }));
    EXPECT_EQ(receiver->connectClients().first(), second);
    EXPECT_TRUE(b.request("OPTIONS", "*"));
}

TEST_F(ReceiverSession, ASenderThatLeavesWithoutARequestIsTakenAwayAndNeverConnected)
{
    start();
    TestSender sender;
    ASSERT_TRUE(sender.connectTo(port()));
    ASSERT_TRUE(waitFor([&] { return receiver->connectClients().size() == 1; }));
    const QString id = receiver->connectClients().first()->identity();
    sender.disconnect();
    ASSERT_TRUE(waitFor([&] { return receiver->connectClients().isEmpty() && delegate.events.size() == 3; }));
    EXPECT_EQ(delegate.events, QStringList({"will " + id, "gone " + id, "gone " + id}));
}

TEST_F(ReceiverSession, ADelegateThatImplementsNothingIsNeverCalled)
{
    start();
    JZAirplayManagerDelegate silent;
    receiver->setDelegate(&silent);
    TestSender sender;
    pair(sender);
    ASSERT_TRUE(sender.setupSession(sessionKey, eiv, QStringLiteral("Phone"), {}));
    sender.disconnect();
    EXPECT_TRUE(waitFor([&] { return receiver->connectClients().isEmpty(); }));
}

TEST(SenderNames, AreShownAsPlainBoundedText)
{
    const QString emoji = QStringLiteral("\U0001F600");
    struct Case {
        QString given, shown;
    } cases[] = {
        {QStringLiteral("Ana's iPhone"), QStringLiteral("Ana's iPhone")},
        {QStringLiteral("A\nB\tC\u0000D"), QStringLiteral("ABCD")},
        {QStringLiteral("evil\u202Eenohp"), QStringLiteral("evilenohp")}, // no right-to-left override
        {QStringLiteral("  padded \u2028"), QStringLiteral("padded")},
        {QString(200, QLatin1Char('x')), QString(AirDevice::kMaxNameLength, QLatin1Char('x'))},
        // A character outside the basic plane is never cut in half.
        {QString(63, QLatin1Char('x')) + emoji, QString(63, QLatin1Char('x'))},
        {QString(62, QLatin1Char('x')) + emoji, QString(62, QLatin1Char('x')) + emoji},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AirDevice::plainText(c.given), c.shown) << c.given.toStdString();
    EXPECT_TRUE(AirDevice::plainText(QString()).isNull());
}

} // namespace
} // namespace zv::test
