/*
 * Checks the string helpers: URL escaping, hexadecimal conversion, numbered file names, MD5, the
 * e-mail check and the removal of JSON nulls. The functions keep no state between calls here, so
 * the tests are mostly tables of input and expected result. Several helpers come in pairs, encode
 * and decode or lenient and strict, and the tests fix both the round trip and the points where the
 * two differ.
 */
#include "engine/NSObject+NSNULL.h"
#include "engine/NSString+Email.h"
#include "engine/NSString+FileName.h"
#include "engine/NSString+HexString.h"
#include "engine/NSString+HexValue.h"
#include "engine/NSString+MD5Addition.h"
#include "engine/NSString+URLEncode.h"
#include "engine/NSString+UTF8.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace zv;

TEST(URLEncode, EscapesEverythingButUnreservedCharacters)
{
    EXPECT_EQ(URLEncode("a b&c"), "a%20b%26c");
    EXPECT_EQ(URLEncode("!*'\"();:@&=+$,/?%#[] "), "%21%2A%27%22%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20");
    EXPECT_EQ(URLEncode("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(URLEncode("é"), "%C3%A9");
    // The encoding decides the bytes that get escaped: "é" is two bytes in UTF-8 but the single
    // byte E9 in Latin-1.
    EXPECT_EQ(URLEncodeUsingEncoding("é", QStringConverter::Latin1), "%E9");
    for (const QString s : {"a b&c", "Zorvane 1.0 - Feedback(12);x;y", "é ü ✓"})
        EXPECT_EQ(URLDecode(URLEncode(s)), s);
    // The escaped E9 is decoded, while the character that was not escaped passes through
    // unchanged.
    EXPECT_EQ(URLDecodeUsingEncoding("%E9t\u00e9", QStringConverter::Latin1), "\u00e9t\u00e9");
    EXPECT_EQ(URLDecode("a+b"), "a+b"); // "+" is not a space here
}

TEST(URLEncode, PlainEscapingKeepsReservedDelimiters)
{
    // Separators such as "/", "?", "=" and "&" survive, so this suits a whole address rather than
    // a single value. "#" and "%" are still escaped.
    EXPECT_EQ(UTF8Encode("a b/c?d=e&f#g%"), "a%20b/c?d=e&f%23g%25");
    EXPECT_EQ(UTF8Decode("a%20b%C3%A9"), "a bé");
}

TEST(HexValue, LenientReadersKeepTheirResults)
{
    // The lenient reader has no way to report an error: a bad digit counts as 0, so "g1" gives 0 *
    // 16 + 1 = 1, and empty text gives 0.
    struct Case {
        const char *text;
        std::int64_t value;
    } cases[] = {{"1f", 31}, {"1F", 31}, {"", 0}, {"g1", 1}, {"FF", 255}, {"7FFFFFFFFFFFFFFF", INT64_MAX}};
    for (const Case &c : cases)
        EXPECT_EQ(hexValue(QString::fromLatin1(c.text)), c.value) << c.text;
    EXPECT_EQ(valueWithHexChar(u"b"), 11);
    EXPECT_EQ(valueWithHexChar(u"bb"), 0);
    EXPECT_EQ(valueWithHexChar(u"x"), 0);
    // A long text wraps instead of overflowing (the sanitizer build aborts on signed overflow).
    EXPECT_EQ(hexValue(u"1FFFFFFFFFFFFFFFF"), -1);
    // Values outside 0 to 15 are clamped to the nearest end: -3 gives "0" and 99 gives "F".
    EXPECT_EQ(hexCharWithValue(-3), "0");
    EXPECT_EQ(hexCharWithValue(12), "C");
    EXPECT_EQ(hexCharWithValue(99), "F");
    EXPECT_EQ(hexStringWithValue(255), "FF");
    EXPECT_EQ(hexStringWithValue(0), "0");
    EXPECT_EQ(hexStringWithValue(-5), "0");
    EXPECT_EQ(hexStringWithValue(INT64_MAX), "7FFFFFFFFFFFFFFF");
}

TEST(HexValue, StrictReadersRefuseBadDigitsAndLongText)
{
    EXPECT_EQ(strictHexValue(u"1f"), 31u);
    EXPECT_EQ(strictHexValue(u"FFFFFFFFFFFFFFFF"), UINT64_MAX);
    EXPECT_FALSE(strictHexValue(u"1FFFFFFFFFFFFFFFF")); // 17 digits
    EXPECT_FALSE(strictHexValue(u"g1"));
    EXPECT_FALSE(strictHexValue(u""));
    EXPECT_FALSE(strictHexValue(u" 1"));
    // The second argument limits the number of digits; without it 16 are accepted, enough to fill
    // 64 bits.
    EXPECT_FALSE(strictHexValue(u"123", 2));

    EXPECT_EQ(strictHexBytes(u"00ff7A", 3), QByteArray("\x00\xff\x7a", 3));
    // Empty text is a valid, empty byte string here, whereas strictHexValue refuses it.
    EXPECT_EQ(strictHexBytes(u"", 3), QByteArray());
    // This limit counts bytes, not digits: six digits make three bytes, one more than allowed.
    EXPECT_FALSE(strictHexBytes(u"00ff7A", 2)); // longer than allowed
    EXPECT_FALSE(strictHexBytes(u"0ff", 4));     // odd
    EXPECT_FALSE(strictHexBytes(u"0g", 4));
}

TEST(HexString, UnitsToDigitsAndBack)
{
    EXPECT_EQ(hexString("A"), "41");
    EXPECT_EQ(hexString(QString(QChar(5))), "05");
    // Three digits break the pairs that baseString reads, so the way back works for units up to
    // 255.
    EXPECT_EQ(hexString("\u0100"), "100"); // above 255: unpadded
    EXPECT_EQ(baseString("4142"), "AB");
    // Digits are read in pairs: "41" gives "A" and the left-over "4" is dropped.
    EXPECT_EQ(baseString("414"), "A");
    EXPECT_EQ(baseString("A"), "");
    EXPECT_EQ(baseString(""), "");
    EXPECT_EQ(baseString(hexString("Zorvane")), "Zorvane");
}

TEST(FileName, FirstFreeNumberedName)
{
    // A free name is returned as it is. For a taken one, a number after the separator (a space by
    // default) is removed and counting starts again at 1, so "clip 3.mp4" becomes "clip 1.mp4",
    // not "clip 4.mp4". In "my clip.mp4" the part after the space is no number and stays.
    struct Case {
        QString name;
        QStringList contents;
        std::optional<QString> separator;
        QString expected;
    } cases[] = {
        {"clip.mp4", {"other.mp4"}, std::nullopt, "clip.mp4"},
        {"clip.mp4", {"clip.mp4", "clip 1.mp4"}, std::nullopt, "clip 2.mp4"},
        {"clip 3.mp4", {"clip 3.mp4"}, std::nullopt, "clip 1.mp4"},
        {"clip 3.mp4", {"clip 3.mp4", "clip 1.mp4"}, std::nullopt, "clip 2.mp4"},
        {"notes", {"notes"}, std::nullopt, "notes 1"},
        {"take-2.m4a", {"take-2.m4a", "take-1.m4a"}, QString("-"), "take-3.m4a"},
        {"my clip.mp4", {"my clip.mp4"}, std::nullopt, "my clip 1.mp4"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(validNameForContents(c.name, c.contents, c.separator), c.expected) << c.name.toStdString();
}

TEST(MD5AndEmail, DigestAndAddressCheck)
{
    EXPECT_EQ(MD5String("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // Hashing stops at the first zero character, so these seven characters give the digest of
    // "abc".
    EXPECT_EQ(MD5String(QString::fromUtf8("abc\0def", 7)), "900150983cd24fb0d6963f7d28e17f72");
    // Empty input gives empty text, not the MD5 digest of zero bytes.
    EXPECT_TRUE(MD5String("").isEmpty());
    EXPECT_TRUE(isValidEmail("support@zorvane.example.org"));
    EXPECT_FALSE(isValidEmail("support@zorvane"));
    // The whole text must be an address; one found inside longer text does not count.
    EXPECT_FALSE(isValidEmail("x support@zorvane.org"));
}

TEST(NullFilter, DropsNullsDeeplyFromDecodedJson)
{
    const QJsonDocument doc = QJsonDocument::fromJson(R"({"a": null, "b": [1, null, {"c": null}]})");
    const QJsonValue cleaned = filterNullObject(QJsonValue(doc.object()));
    // An object that loses its last member stays as {}, so the array keeps two of its three
    // elements.
    EXPECT_EQ(QJsonDocument(cleaned.toObject()).toJson(QJsonDocument::Compact), R"({"b":[1,{}]})");

    const QVariant v = filterNullObject(doc.toVariant());
    const QVariantMap m = v.toMap();
    EXPECT_EQ(m.keys(), QStringList{"b"});
    EXPECT_EQ(m["b"].toList().size(), 2);
    EXPECT_TRUE(isNSNULL(QJsonValue(QJsonValue::Null)));
    EXPECT_TRUE(isNSNULL(QJsonValue(QJsonValue::Null).toVariant()));
    // An invalid QVariant is not a JSON null: it stands for no value, while the null above is a
    // value of its own type.
    EXPECT_FALSE(isNSNULL(QVariant()));
    EXPECT_EQ(filterNullObject(QVariant(5)).toInt(), 5);
}
