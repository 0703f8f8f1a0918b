#pragma once
// Property lists (binary "bplist00" and XML) as plain values, read and written through libplist.
//
// Reading takes bytes from the network, so it is bounded before libplist sees them: the byte count, the
// nesting depth and the number of nodes the list expands to (a binary list may reference one object from
// many places; libplist copies it for each, so a few hundred bytes could otherwise expand into gigabytes).
// A list over a bound, or one that does not parse, reads as nothing.
//
// Values are immutable once built; any thread.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <optional>

namespace zv {

class PlistValue {
public:
    enum class Type { None, Bool, Integer, Real, String, Data, Date, Array, Dict };
    using Entries = QList<QPair<QString, PlistValue>>;

    PlistValue() = default;
    static PlistValue boolean(bool v);
    // Integers keep their 64 bits; a signed reading and an unsigned reading of the same bits are offered.
    static PlistValue integer(std::int64_t v);
    static PlistValue unsignedInteger(std::uint64_t v);
    static PlistValue real(double v);
    static PlistValue string(const QString &v);
    static PlistValue data(const QByteArray &v);
    // Seconds since 2001-01-01 00:00:00 UTC, as property lists count time.
    static PlistValue date(double secondsSince2001);
    static PlistValue array(QList<PlistValue> items);
    // A dictionary; its entries are written in the given order.
    static PlistValue dict(Entries entries);

    Type type() const { return m_type; }
    bool isNone() const { return m_type == Type::None; }
    bool toBool() const { return m_uint != 0; }
    std::int64_t toInt64() const { return static_cast<std::int64_t>(m_uint); }
    std::uint64_t toUInt64() const { return m_uint; }
    double toReal() const { return m_real; }
    const QString &toString() const { return m_string; }
    const QByteArray &toData() const { return m_data; }
    const QList<PlistValue> &items() const { return m_items; }
    const Entries &entries() const { return m_entries; }

    // The entry of a dictionary, or a None value (also for any other type).
    const PlistValue &value(const QString &key) const;
    bool contains(const QString &key) const { return !value(key).isNone(); }

    bool operator==(const PlistValue &o) const;

private:
    explicit PlistValue(Type type) : m_type(type) {}
    Type m_type = Type::None;
    std::uint64_t m_uint = 0;
    double m_real = 0;
    QString m_string;
    QByteArray m_data;
    QList<PlistValue> m_items;
    Entries m_entries;
};

struct PlistLimits {
    qsizetype maxBytes = 64 * 1024;
    int maxDepth = 32;      // containers inside containers
    int maxNodes = 4096;    // values after expansion of shared references
};

// A binary or XML list (told apart by its first bytes); nothing when it breaks a bound or does not parse.
std::optional<PlistValue> plistFromBytes(const QByteArray &bytes, const PlistLimits &limits = {});
// Only the binary form.
std::optional<PlistValue> plistFromBinary(const QByteArray &bytes, const PlistLimits &limits = {});

// Writes a list; empty bytes when libplist cannot write it.
QByteArray plistToBinary(const PlistValue &value);
QByteArray plistToXml(const PlistValue &value);

// Whether bytes in the binary form stay within the limits: the trailer and offset table in range, every
// reference to an existing object, no object inside itself, every dictionary key a text without a zero
// character, and the depth and expanded node count bounded.
// plistFromBinary checks this first; exposed for tests.
bool binaryPlistWithinLimits(const QByteArray &bytes, const PlistLimits &limits);

} // namespace zv
