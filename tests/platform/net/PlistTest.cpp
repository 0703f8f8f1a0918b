// Property lists from the network: every type read back as written, and lists that break a bound (shared
// references that expand, nesting, cycles, broken tables) read as nothing before libplist expands them.
#include "platform/net/Plist.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using P = PlistValue;

// A binary list from objects given as raw bytes (references are one byte), the first object on top.
QByteArray binaryList(const QList<QByteArray> &objects, int objectCount = -1, int top = 0)
{
    // The first object lands at offset 8, right behind this header. Each offset is the buffer's
    // length just before its object is appended, so objects of differing lengths can follow one
    // another.
    QByteArray b = "bplist00";
    QList<int> offsets;
    for (const auto &o : objects) {
        offsets << int(b.size());
        b += o;
    }
    const int table = int(b.size());
    // Numbers in a binary list are stored high byte first: offset 8 becomes the bytes 0 and 8.
    for (int o : offsets)
        b += char(o >> 8) + QByteArray(1, char(o & 0xFF));
    QByteArray trailer(32, '\0');
    trailer[6] = 2; // offsets of two bytes
    trailer[7] = 1; // references of one byte
    // The count, the top index and the table offset are eight-byte big-endian fields, so for lists
    // this small it is enough to fill their last bytes. A count passed by the caller goes in
    // unchecked, which lets a case claim 9 objects over a table of one entry.
    trailer[15] = char(objectCount < 0 ? objects.size() : objectCount);
    trailer[23] = char(top);
    trailer[30] = char(table >> 8);
    trailer[31] = char(table & 0xFF);
    return b + trailer;
}

// depth arrays, each holding the next (twice when shared), the last empty.
QByteArray nested(int depth, bool shared)
{
    // Object i refers to object i + 1, and when shared it does so twice: the nodes double with
    // each level while the bytes hardly grow. Depth 10 gives 11 objects that expand to 2^11 - 1 =
    // 2047 nodes.
    QList<QByteArray> objects;
    for (int i = 0; i < depth; ++i)
        objects << (shared ? QByteArray("\xA2") + char(i + 1) + char(i + 1) : QByteArray("\xA1") + char(i + 1));
    // The last pass of the loop refers to index depth, which is this empty array. Depth 32
    // therefore means 33 arrays in all.
    objects << QByteArray("\xA0");
    return binaryList(objects);
}

QByteArray nestedXml(int depth)
{
    // The same shape as nested(depth, false), with depth arrays around one empty array, so the XML
    // cases can expect the same limit as the binary ones.
    return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + QByteArray("<array>").repeated(depth) + "<array/>" +
           QByteArray("</array>").repeated(depth) + "</plist>";
}

TEST(Plist, ReadsBackWhatItWrites)
{
    // The values would show a loss: "big" needs more than 32 bits, "data" holds a zero byte and so
    // is given its length, and 12.5 is exact in binary, so it can be compared for equality.
    const P value = P::dict({{"bool", P::boolean(true)},
                             {"int", P::integer(-5)},
                             {"big", P::unsignedInteger(130367356919ULL)},
                             {"real", P::real(12.5)},
                             {"text", P::string(QStringLiteral("Ana's iPhone \u00e9"))},
                             {"data", P::data(QByteArray("\0\x01\xff", 3))},
                             {"list", P::array({P::integer(1), P::dict({{"k", P::string("v")}})})}});
    // Both encodings go through the one reader, which is not told which of them it gets.
    for (const QByteArray &bytes : {plistToBinary(value), plistToXml(value)}) {
        const auto back = plistFromBytes(bytes);
        ASSERT_TRUE(back) << bytes.left(40).toStdString();
        EXPECT_EQ(back->value("int").toInt64(), -5);
        EXPECT_EQ(back->value("big").toUInt64(), 130367356919ULL);
        EXPECT_EQ(back->value("text").toString(), QStringLiteral("Ana's iPhone \u00e9"));
        EXPECT_EQ(back->value("data").toData(), QByteArray("\0\x01\xff", 3));
        EXPECT_EQ(back->value("real").toReal(), 12.5);
        EXPECT_TRUE(back->value("bool").toBool());
        EXPECT_EQ(back->value("list").items().value(1).value("k").toString(), QStringLiteral("v"));
        EXPECT_TRUE(back->value("missing").isNone());
    }
}

TEST(Plist, ListsOverABoundReadAsNothing)
{
    // Limits are tested from both sides, as with depths 32 and 33. The list shared 60 deep has
    // only 61 objects but would expand to 2^61 - 1 nodes, so it has to be refused without visiting
    // them all.
    struct Case {
        const char *what;
        QByteArray bytes;
        bool reads;
    } cases[] = {
        {"32 deep", nested(32, false), true},
        {"33 deep", nested(33, false), false},
        {"shared 10 deep (2047 nodes)", nested(10, true), true},
        {"shared 12 deep (8191 nodes)", nested(12, true), false},
        {"shared 60 deep", nested(60, true), false},
        {"an array inside itself", binaryList({QByteArray("\xA1\x00")}), false},
        {"a reference past the last object", binaryList({QByteArray("\xA1\x05")}), false},
        {"more objects than the table holds", binaryList({QByteArray("\xA0")}, 9), false},
        {"top past the objects", binaryList({QByteArray("\xA0")}, 1, 3), false},
        {"an array longer than the list", binaryList({QByteArray("\xAF\x10\x7F")}), false},
        // libplist aborts on such keys: they never reach it.
        {"a key with a zero character", binaryList({QByteArray("\xD1\x01\x02"), QByteArray("\x53k\0y", 4), QByteArray("\x08")}), false},
        {"a UTF-16 key with a zero character",
         binaryList({QByteArray("\xD1\x01\x02"), QByteArray("\x62\0k\0\0", 5), QByteArray("\x08")}), false},
        {"a number as a key", binaryList({QByteArray("\xD1\x01\x02"), QByteArray("\x10\x01"), QByteArray("\x08")}), false},
        {"a good key", binaryList({QByteArray("\xD1\x01\x02"), QByteArray("\x53key"), QByteArray("\x08")}), true},
        {"no trailer", QByteArray("bplist00\xA0", 9), false},
        {"not a list", "hello", false},
        {"empty", {}, false},
        {"XML 32 deep", nestedXml(32), true},
        {"XML 33 deep", nestedXml(33), false},
        {"XML closing first", "<plist></array><array><array></array></array></plist>", false},
        {"larger than allowed", plistToBinary(P::data(QByteArray(70000, 'x'))), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(plistFromBytes(c.bytes).has_value(), c.reads) << c.what;
}

} // namespace
} // namespace zv
