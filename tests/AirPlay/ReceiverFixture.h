#pragma once
// A receiver of its own for each test: on 127.0.0.1 and a free port, advertising through a publisher that
// only records, with fixed random bytes (its identity, then the X25519 key of each pair-verify) and a
// virtual main clock for its time-outs. The delegate records what it was told, in order.
#include "AirPlay/AirDevice.h"
#include "AirPlay/DeviceControl.h"
#include "AirPlay/JZAirplayManager.h"
#include "AirPlay/sender/TestSender.h"
#include "platform/core/Dispatch.h"
#include "support/EventLoop.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

namespace zv::test {

struct FakePublisher final : ServicePublisher {
    QList<ServiceRecord> published;
    void publish(const ServiceRecord &record) override { published.append(record); }
    void withdrawAll() override { published.clear(); }
};

// Hands out the given blocks in order; nothing once they are used up (a source that cannot be read).
struct ScriptedRandom final : RandomSource {
    std::deque<QByteArray> blocks;
    bool fill(std::uint8_t *out, std::size_t length) override
    {
        if (blocks.empty() || std::size_t(blocks.front().size()) != length)
            return false;
        std::memcpy(out, blocks.front().constData(), length);
        blocks.pop_front();
        return true;
    }
};

struct RecordingDelegate final : JZAirplayManagerDelegate {
    QStringList events; // "will sender-1", "did sender-1", "gone sender-1"
    bool offMainThread = false;
    void note(const char *what, const std::shared_ptr<AirDevice> &device)
    {
        offMainThread = offMainThread || QThread::currentThread() != QCoreApplication::instance()->thread();
        events << QStringLiteral("%1 %2").arg(QLatin1String(what), device->identity());
    }
    void willConnectToClient(JZAirplayManager &, const std::shared_ptr<AirDevice> &d, const std::shared_ptr<DeviceControl> &) override
    {
        note("will", d);
    }
    void didConnectToClient(JZAirplayManager &, const std::shared_ptr<AirDevice> &d, const std::shared_ptr<DeviceControl> &) override
    {
        note("did", d);
    }
    void didDisconnectToClient(JZAirplayManager &, const std::shared_ptr<AirDevice> &d, const MaybeError &) override
    {
        note("gone", d);
    }
};

class ReceiverFixture : public ::testing::Test {
protected:
    void SetUp() override { setMainClock(&clock); }
    void TearDown() override
    {
        receiver.reset();
        spin(0.05);
        setMainClock(nullptr);
    }

    // Starts the receiver at 1920 x 1280 with the fixed identity and one X25519 key per pair-verify.
    void start(int verifications = 1, ReceiverOptions options = {})
    {
        random.blocks.push_back(fromHex(keys::kReceiverEdSeed));
        for (int i = 0; i < verifications; ++i)
            random.blocks.push_back(fromHex(keys::kReceiverX25519Secret));
        options.listenAddress = QHostAddress(QHostAddress::LocalHost);
        options.port = 0;
        options.random = &random;
        options.publisher = publisher;
        if (!options.deviceId)
            options.deviceId = [] { return QStringLiteral("00:1A:2B:3C:4D:5E"); };
        receiver = std::make_unique<JZAirplayManager>(options);
        receiver->setDelegate(&delegate);
        ASSERT_TRUE(receiver->startAirPlayForSize(QSizeF(1920, 1280), QStringLiteral("Zorvane (test)")));
    }
    quint16 port() const { return receiver->listeningPort(); }

    // A sender that paired and verified (both signatures good).
    void pair(TestSender &sender)
    {
        ASSERT_TRUE(sender.connectTo(port()));
        ASSERT_TRUE(sender.pairSetup());
        ASSERT_TRUE(sender.pairVerify1());
        ASSERT_TRUE(sender.receiverSignatureValid);
        auto verified = sender.pairVerify2();
        ASSERT_TRUE(verified);
        ASSERT_EQ(verified->statusLine, "RTSP/1.0 200 OK");
    }
    // The session of the connection accepted as the i-th still open one.
    std::shared_ptr<DeviceControl> session(int i = 0) const
    {
        const auto &clients = receiver->connectClients();
        return i < clients.size() ? clients[i]->deviceControl : nullptr;
    }
    bool waitFor(const std::function<bool()> &pred, double seconds = 5.0) { return waitUntil(pred, seconds); }

    const QByteArray sessionKey = fromHex("00112233445566778899aabbccddeeff");
    const QByteArray eiv = fromHex("0f0e0d0c0b0a09080706050403020100");

    VirtualMainClock clock;
    std::shared_ptr<FakePublisher> publisher = std::make_shared<FakePublisher>();
    ScriptedRandom random;
    RecordingDelegate delegate;
    std::unique_ptr<JZAirplayManager> receiver;
};

} // namespace zv::test
