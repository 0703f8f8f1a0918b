// The keys of a session: the ZVK1 session key, the video stream's key and counter block and the sound key
// for each range of sender versions, and the counter-mode keystream they feed; all against the sender's
// own computation.
#include "ReceiverFixture.h"

#include "AirPlay/SessionKeyComponent.h"

namespace zv::test {
namespace {

// An RSATools that went through pair-verify (both messages, or only the first) with the test keys.
struct PairedTools {
    // The order of the members matters: tools is built from identity and random, so both must be
    // declared before it. The script is still empty at that moment and is filled in the
    // constructor's body, before the first pairVerify.
    ScriptedRandom random;
    ReceiverIdentity identity = *ReceiverIdentity::fromSeed(keyFromHex<32>(keys::kReceiverEdSeed));
    RSATools tools{identity, random};
    explicit PairedTools(bool complete, bool breakSecond = false)
    {
        // The receiver's key pair is fixed through its random source. Its public key and the
        // shared secret are thus known constants, and the second message can be built without
        // reading the first answer.
        random.blocks.push_back(fromHex(keys::kReceiverX25519Secret));
        const QByteArray sx = fromHex(keys::kSenderX25519Public), rx = fromHex(keys::kReceiverX25519Public);
        const K32 seed = keyFromHex<32>(keys::kSenderEdSeed);
        // The first message is a 4-byte header starting with 1, the sender's X25519 key and its
        // Ed25519 key: 4 + 32 + 32 = 68 bytes.
        const auto first = tools.pairVerify(QByteArray("\x01\0\0\0", 4) + sx + crypto::ed25519Public(seed));
        EXPECT_EQ(first.outcome, RSATools::Verify::Outcome::Answer);
        if (!complete)
            return;
        const QByteArray shared = fromHex(keys::kSharedSecret);
        QByteArray signature = crypto::ed25519Sign(seed, sx + rx);
        // One flipped bit keeps the length at 64 bytes, so the message stays well-formed and only
        // the signature check can reject it.
        if (breakSecond)
            signature[0] = char(signature[0] ^ 1);
        // The signature is encrypted with the keystream from byte 64 on. The 64 zero bytes in
        // front use up the first four blocks and mid(64) drops them again. Encrypting from byte 0
        // would give a message that does not verify.
        const QByteArray encrypted = crypto::aesCtr(crypto::sha512("Pair-Verify-AES-Key" + shared).left(16),
                                                    crypto::sha512("Pair-Verify-AES-IV" + shared).left(16),
                                                    QByteArray(64, '\0') + signature)
                                         .mid(64);
        // The outcome is left unchecked because with breakSecond this call is meant to be refused.
        // The caller judges by what the tools allow afterwards.
        tools.pairVerify(QByteArray(4, '\0') + encrypted);
    }
};

TEST(ZVK1, GivesTheKeyOnlyForAGoodEkeyOnAVerifiedConnection)
{
    const QByteArray key = fromHex("00112233445566778899aabbccddeeff"), nonce = fromHex("a0a1a2a3a4a5a6a7a8a9aaab");
    const QByteArray shared = fromHex(keys::kSharedSecret);
    const QByteArray good = zvk1Ekey(key, shared, nonce);
    // The cases below rely on this size: changed(71) must hit the last byte and left(71) must be
    // exactly one byte short.
    ASSERT_EQ(good.size(), 72);
    // Works on a copy, so good stays intact for the other cases. XOR with a value other than zero
    // makes sure the byte really differs, whatever it held.
    auto changed = [&](int at, char x) {
        QByteArray e = good;
        e[at] = char(e[at] ^ x);
        return e;
    };
    struct Case {
        const char *what;
        QByteArray ekey;
        // complete and breakSecond go to PairedTools. The last two cases use the good ekey, so
        // only the state of the pairing can make them fail.
        bool complete;
        bool breakSecond;
        bool gives;
    } cases[] = {
        {"good", good, true, false, true},
        {"wrong magic", changed(3, 0x01), true, false, false},
        {"another nonce", changed(4, 0x01), true, false, false},
        {"ciphertext changed", changed(16, 0x80), true, false, false},
        {"tag changed", changed(40, 0x01), true, false, false},
        {"padding not zero", changed(71, 0x01), true, false, false},
        {"wrapped for another secret", zvk1Ekey(key, QByteArray(32, '\x07'), nonce), true, false, false},
        {"one byte short", good.left(71), true, false, false},
        {"pair-verify not finished", good, false, false, false},
        {"pair-verify failed", good, true, true, false},
    };
    const ZVK1KeyScheme scheme;
    for (const auto &c : cases) {
        PairedTools paired(c.complete, c.breakSecond);
        const auto result = scheme.sessionKey(c.ekey, paired.tools);
        // Compares in both directions: a key given for a bad ekey fails the test just as a missing
        // one does.
        ASSERT_EQ(result.has_value(), c.gives) << c.what;
        if (result) {
            EXPECT_EQ(bytes(*result), key) << c.what;
        }
    }
}

class StreamKeys : public ReceiverFixture {};

TEST_F(StreamKeys, FollowTheSenderVersion)
{
    struct Case {
        QByteArray userAgent;
        // The number the receiver must read from userAgent. It goes straight into the test's own
        // derivation, which so does not depend on the receiver's parsing. The values lie on both
        // sides of 230 and 280.
        double version;
        // The ids include the largest and smallest 64-bit values and -1, so a derivation that
        // loses the sign or cuts the number gives other keys. The smallest is written as a
        // subtraction because its digits alone do not fit the type.
        std::int64_t streamConnectionID;
    } cases[] = {
        {"", 0, 1},
        {"AirPlay/220.68", 220.68, 9223372036854775807LL},
        {"AirPlay/229.99", 229.99, -1},
        {"AirPlay/230.0", 230.0, 42},
        {"AirPlay/279.9", 279.9, -9223372036854775807LL - 1},
        {"AirPlay/280.0", 280.0, 7},
        {"AirPlay/320.20", 320.2, 1234567890123LL},
    };
    start();
    TestSender sender;
    pair(sender);
    ASSERT_TRUE(sender.setupSession(sessionKey, eiv, {}, {}));
    const auto device = receiver->connectClients().first();
    for (const auto &c : cases) {
        // All the cases share one connection and one pairing; only the user agent changes. It must
        // be set before the SETUP, as the keys have to follow the version sent with that request.
        sender.userAgent = c.userAgent;
        auto video = sender.setupVideo(c.streamConnectionID);
        ASSERT_TRUE(video);
        ASSERT_EQ(video->statusLine, "RTSP/1.0 200 OK");
        const auto expected = videoStreamKeys(sessionKey, sender.sharedSecret, c.streamConnectionID, c.version);
        EXPECT_EQ(bytes(device->rsaTools().g_ctr_key()).toHex(), expected.key.toHex()) << c.userAgent.toStdString();
        EXPECT_EQ(bytes(device->rsaTools().g_ctr_iv()).toHex(), expected.iv.toHex()) << c.userAgent.toStdString();
        ASSERT_TRUE(sender.setupSound(0x1000000, 0));
        EXPECT_EQ(bytes(device->rsaTools().pari().audio_key).toHex(), soundKey(sessionKey, sender.sharedSecret, c.version).toHex())
            << c.userAgent.toStdString();
        // Unlike the key, the sound's IV is the session's own, unchanged for every version.
        EXPECT_EQ(bytes(device->rsaTools().pari().audio_eiv), eiv);
    }
    // The video stream's keystream, as the sender makes it, across payloads of any length.
    const auto keys = videoStreamKeys(sessionKey, sender.sharedSecret, 1234567890123LL, 320.2);
    QByteArray plain(100, '\0');
    for (int i = 0; i < plain.size(); ++i)
        plain[i] = char(i * 7);
    const QByteArray cipher = crypto::aesCtr(keys.key, keys.iv, plain);
    QByteArray payload = cipher;
    // The pieces cover 10 + 22 + 1 + 67 = 100 bytes and are handled in place. They end at 10
    // (inside a block), 32 (on a block's edge), 33 and 100, so the rest of a started block must
    // carry over to the next call. Encrypting also decrypts, as counter mode only XORs the
    // keystream.
    for (auto [from, length] : {std::pair{0, 10}, {10, 22}, {32, 1}, {33, 67}})
        ASSERT_TRUE(device->rsaTools().g_aes_ctr_encrypt(reinterpret_cast<std::uint8_t *>(payload.data()) + from, std::size_t(length)));
    EXPECT_EQ(payload, plain);
}

TEST(StreamKeyParts, VersionsLabelsAndAddresses)
{
    struct Version {
        QByteArray userAgent;
        double version;
    } versions[] = {{"AirPlay/320.20", 320.2}, {"AirPlay/220.68", 220.68}, {"320", 320}, {"AirPlay/AirPlay/230.5 (x)", 230.5},
                    {"iTunes/12", 0},          {"", 0},                    {"AirPlay/", 0}};
    for (const auto &v : versions) {
        AirRequest r;
        // An empty user agent stands for a request without the header, which must give version 0
        // like a text with no number where one is expected.
        if (!v.userAgent.isEmpty())
            r.headers.append({"User-Agent", v.userAgent});
        EXPECT_DOUBLE_EQ(DeviceControl::senderVersion(r), v.version) << v.userAgent.toStdString();
    }

    // The labels are hashed without a terminating zero.
    const QByteArray d = fromHex("000102030405060708090a0b0c0d0e0f");
    std::uint8_t one[64], two[64];
    // No length is passed for the data: 16 bytes are hashed after each label, so the pointer must
    // lead to at least that many.
    RSATools::sha512msg2("AirPlayStreamKey12345", "AirPlayStreamIV12345", reinterpret_cast<const std::uint8_t *>(d.constData()), one, two);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(one), 64), crypto::sha512("AirPlayStreamKey12345" + d));
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(two), 64), crypto::sha512("AirPlayStreamIV12345" + d));

    // A socket address gets its port in bytes 2 and 3; only IPv4 (16) and IPv6 (28) forms are addresses.
    const QByteArray v4 = fromHex("0200000a7f0000010000000000000000"), v6 = QByteArray(28, '\x01');
    // The port is written high byte first: 0x1393 replaces 00 0a with 13 93, and the family and
    // address around it stay as they were.
    EXPECT_EQ(DeviceControl::modifyAddress(v4, 0x1393), fromHex("020013937f0000010000000000000000"));
    EXPECT_EQ(DeviceControl::modifyAddress(v6, 80)->mid(2, 2), fromHex("0050"));
    EXPECT_EQ(DeviceControl::modifyAddress(v6, 80)->mid(4), v6.mid(4));
    // The lengths next to 16 and 28 on either side, and an empty address, must give no result.
    for (int length : {0, 15, 17, 27, 29})
        EXPECT_FALSE(DeviceControl::modifyAddress(QByteArray(length, '\0'), 1)) << length;
}

} // namespace
} // namespace zv::test
