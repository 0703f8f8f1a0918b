/*
 * Converts property lists between bytes and PlistValue trees, with libplist doing the parsing and
 * the writing. Input is measured against PlistLimits before libplist sees it: binary lists by a
 * walk over their object table, XML by a scan of its tags. What passes is parsed into libplist's
 * own tree, copied recursively into PlistValue and then freed, so no libplist memory outlives a
 * call. Writing runs the other way, through a temporary tree and a buffer that libplist allocates.
 * Input that is refused or fails to parse comes back as nullopt.
 */
#include "platform/net/Plist.h"

#include <plist/plist.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace zv {

// --- values ---

PlistValue PlistValue::boolean(bool v)
{
    PlistValue p(Type::Bool);
    p.m_uint = v ? 1 : 0;
    return p;
}

// Kept as the two's complement bits in the unsigned field: -1 is stored as 2^64 - 1 and compares
// equal to that unsigned value.
PlistValue PlistValue::integer(std::int64_t v) { return unsignedInteger(static_cast<std::uint64_t>(v)); }

PlistValue PlistValue::unsignedInteger(std::uint64_t v)
{
    PlistValue p(Type::Integer);
    p.m_uint = v;
    return p;
}

PlistValue PlistValue::real(double v)
{
    PlistValue p(Type::Real);
    p.m_real = v;
    return p;
}

PlistValue PlistValue::string(const QString &v)
{
    PlistValue p(Type::String);
    p.m_string = v;
    return p;
}

PlistValue PlistValue::data(const QByteArray &v)
{
    PlistValue p(Type::Data);
    p.m_data = v;
    return p;
}

// Shares m_real with real(); the type alone tells the two apart.
PlistValue PlistValue::date(double secondsSince2001)
{
    PlistValue p(Type::Date);
    p.m_real = secondsSince2001;
    return p;
}

PlistValue PlistValue::array(QList<PlistValue> items)
{
    PlistValue p(Type::Array);
    p.m_items = std::move(items);
    return p;
}

PlistValue PlistValue::dict(Entries entries)
{
    PlistValue p(Type::Dict);
    p.m_entries = std::move(entries);
    return p;
}

// A linear search in which the first of duplicate keys wins. A missing key gives a reference to
// one shared default value, so lookups can be chained without a test; a found one refers into this
// dictionary and lives no longer than it.
const PlistValue &PlistValue::value(const QString &key) const
{
    static const PlistValue none;
    for (const auto &e : m_entries) {
        if (e.first == key)
            return e.second;
    }
    return none;
}

// The type counts, so the integer 1 equals neither true nor the real 1.0, although true also has 1
// in m_uint. Array items and dictionary entries must match in order too.
bool PlistValue::operator==(const PlistValue &o) const
{
    return m_type == o.m_type && m_uint == o.m_uint && m_real == o.m_real && m_string == o.m_string &&
           m_data == o.m_data && m_items == o.m_items && m_entries == o.m_entries;
}

// --- bounds of the binary form ---

namespace {

// The caller makes sure that the bytes exist and number at most 8, as more would shift the high
// ones out. The bytes 01 2C give 300.
std::uint64_t readBigEndian(const unsigned char *p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

// A view of the raw bytes, which must outlive it. Its methods read the offset table without a
// check of their own: the table's bounds must have been tested first, and the object number must
// be below `objects`.
struct BinaryShape {
    const unsigned char *bytes;
    std::uint64_t size;      // without the trailer
    int offsetSize;
    int refSize;
    std::uint64_t objects;
    std::uint64_t offsetTable;

    // Where an object's references start and how many it has; false for a broken object.
    bool references(std::uint64_t object, std::uint64_t &first, std::uint64_t &count) const
    {
        const std::uint64_t offset = readBigEndian(bytes + offsetTable + object * offsetSize, offsetSize);
        // The first 8 bytes are the header, and from `size` on comes the trailer; no object starts
        // in either.
        if (offset < 8 || offset >= size)
            return false;
        const unsigned marker = bytes[offset];
        const unsigned kind = marker >> 4;
        count = 0;
        first = offset + 1;
        // Arrays, sets and dictionaries hold references; any other kind is a leaf with a count of
        // 0.
        if (kind != 0xA && kind != 0xC && kind != 0xD)
            return true;
        count = marker & 0xF;
        // A low half of 15 means that the count follows as an integer of its own. After the marker
        // AF, the bytes 11 01 2C give a width of 1 << 1 = 2 and a count of 300, and `first` moves
        // on by 3.
        if (count == 0xF) {
            if (first >= size || (bytes[first] >> 4) != 0x1)
                return false;
            const int width = 1 << (bytes[first] & 0xF);
            if (width > 8 || first + 1 + width > size)
                return false;
            count = readBigEndian(bytes + first + 1, width);
            first += 1 + width;
        }
        if (count > size) // each reference takes at least one byte
            return false;
        // A dictionary lists its keys and then its values, so 3 entries make 6 references. With
        // the count already held to `size`, neither the doubling nor the product below can
        // overflow.
        if (kind == 0xD)
            count *= 2;
        return first + count * refSize <= size;
    }

    // Whether an object is a text a dictionary may use as a key: ASCII or UTF-16 without a zero character
    // (libplist aborts on a key whose length and C string disagree).
    bool isKey(std::uint64_t object) const
    {
        const std::uint64_t offset = readBigEndian(bytes + offsetTable + object * offsetSize, offsetSize);
        if (offset < 8 || offset >= size)
            return false;
        const unsigned kind = bytes[offset] >> 4;
        std::uint64_t count = bytes[offset] & 0xF, first = offset + 1;
        if (kind != 0x5 && kind != 0x6)
            return false;
        if (count == 0xF) {
            if (first >= size || (bytes[first] >> 4) != 0x1)
                return false;
            const int width = 1 << (bytes[first] & 0xF);
            if (width > 8 || first + 1 + width > size)
                return false;
            count = readBigEndian(bytes + first + 1, width);
            first += 1 + width;
        }
        // The count is in characters, not bytes: a UTF-16 unit takes two.
        const std::uint64_t unit = kind == 0x5 ? 1 : 2;
        if (count > size || first + count * unit > size)
            return false;
        for (std::uint64_t i = 0; i < count; ++i) {
            // One zero byte is normal in UTF-16, where "A" is 00 41; only a unit with both bytes
            // zero is a zero character.
            if (bytes[first + i * unit] == 0 && (unit == 1 || bytes[first + i * unit + 1] == 0))
                return false;
        }
        return true;
    }
};

} // namespace

// Tests the header and trailer, then works out the node count and depth the list has once its
// references are followed, without building it. Objects that the top one does not lead to are not
// looked at.
bool binaryPlistWithinLimits(const QByteArray &data, const PlistLimits &limits)
{
    constexpr std::uint64_t kTrailer = 32;
    if (data.size() > limits.maxBytes || std::uint64_t(data.size()) < 8 + kTrailer ||
        std::memcmp(data.constData(), "bplist0", 7) != 0)
        return false;
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    const std::uint64_t size = std::uint64_t(data.size()) - kTrailer;
    const unsigned char *trailer = bytes + size;
    BinaryShape shape{bytes, size, trailer[6], trailer[7], readBigEndian(trailer + 8, 8), readBigEndian(trailer + 24, 8)};
    const std::uint64_t top = readBigEndian(trailer + 16, 8);
    // The order matters: `objects` and `offsetTable` are held to `size` before the last test, so
    // its product cannot wrap and its subtraction cannot go below zero. It also keeps the three
    // vectors below in proportion to the input.
    if (shape.offsetSize < 1 || shape.offsetSize > 8 || shape.refSize < 1 || shape.refSize > 8 ||
        shape.objects == 0 || shape.objects > size || top >= shape.objects || shape.offsetTable < 8 ||
        shape.offsetTable > size || shape.objects * shape.offsetSize > size - shape.offsetTable)
        return false;

    // Depth-first over the references, each object expanded once: its node count and depth are kept, so a
    // shared object costs its whole subtree at every reference without being walked again.
    enum : unsigned char { kNew, kOpen, kDone };
    std::vector<unsigned char> state(shape.objects, kNew);
    std::vector<std::uint32_t> nodes(shape.objects, 0);
    std::vector<std::uint8_t> depth(shape.objects, 0);
    struct Frame {
        std::uint64_t object, first, count, next = 0;
        std::uint64_t keys = 0; // a dictionary's first half of references are its keys
        std::uint64_t nodes = 1;
        int deepest = -1;
    };
    std::vector<Frame> stack;
    // Starts on an object; false if it is broken or the path to it is too long. The top object has
    // depth 0, so a maxDepth of 2 allows three frames on the stack.
    auto open = [&](std::uint64_t object) {
        Frame f{object, 0, 0};
        if (!shape.references(object, f.first, f.count))
            return false;
        const std::uint64_t offset = readBigEndian(bytes + shape.offsetTable + object * shape.offsetSize, shape.offsetSize);
        if ((bytes[offset] >> 4) == 0xD)
            f.keys = f.count / 2;
        state[object] = kOpen;
        stack.push_back(f);
        return int(stack.size()) <= limits.maxDepth + 1;
    };
    if (!open(top))
        return false;
    while (!stack.empty()) {
        Frame &f = stack.back();
        // Every reference is done, so the totals are final: a leaf or an empty container has depth
        // 0, any other is one deeper than its deepest child. The depth is tested here as well as
        // in open(), because a finished child that is met again adds its depth without putting
        // frames on the stack.
        if (f.next == f.count) {
            const int d = f.count == 0 ? 0 : f.deepest + 1;
            if (d > limits.maxDepth || f.nodes > std::uint64_t(limits.maxNodes))
                return false;
            state[f.object] = kDone;
            nodes[f.object] = std::uint32_t(f.nodes);
            depth[f.object] = std::uint8_t(d);
            stack.pop_back();
            if (!stack.empty()) {
                Frame &parent = stack.back();
                parent.nodes += nodes[f.object];
                parent.deepest = std::max(parent.deepest, int(depth[f.object]));
            }
            continue;
        }
        const std::uint64_t child = readBigEndian(bytes + f.first + f.next * shape.refSize, shape.refSize);
        const bool isKey = f.next < f.keys;
        // Moved on before open(), whose push_back may move the frames and leave `f` dangling; the
        // loop takes a new reference on its next turn.
        ++f.next;
        // A child that is still open is its own ancestor, a cycle that has no finite tree.
        if (child >= shape.objects || state[child] == kOpen || (isKey && !shape.isKey(child)))
            return false;
        // Take an array that holds one inner array twice, which in turn holds one string twice.
        // The string counts 1, the inner array 1 + 1 + 1 = 3 and the outer one 1 + 3 + 3 = 7, from
        // only three objects. Each further level about doubles the count, which is why nodes are
        // limited and not just objects.
        if (state[child] == kDone) {
            f.nodes += nodes[child];
            f.deepest = std::max(f.deepest, int(depth[child]));
            if (f.nodes > std::uint64_t(limits.maxNodes))
                return false;
            continue;
        }
        if (!open(child))
            return false;
    }
    return true;
}

// --- reading ---

namespace {

struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// An XML list's container nesting and tag count, without parsing it; false past a bound.
bool xmlWithinLimits(const QByteArray &data, const PlistLimits &limits)
{
    if (data.size() > limits.maxBytes)
        return false;
    int depth = 0, tags = 0;
    qsizetype i = 0;
    while ((i = data.indexOf('<', i)) >= 0) {
        const qsizetype end = data.indexOf('>', i);
        // A tag that is never closed ends the scan; the rest is left to the parser.
        if (end < 0)
            break;
        const QByteArray tag = data.mid(i + 1, end - i - 1);
        const bool closing = tag.startsWith('/');
        const QByteArray name = (closing ? tag.mid(1) : tag).trimmed();
        const bool container = name.startsWith("array") || name.startsWith("dict");
        // A dictionary entry takes up to four tags, an opening and a closing one each for key and
        // value, hence four per allowed node.
        if (++tags > 4 * limits.maxNodes)
            return false;
        if (container && closing && --depth < 0)
            return false;
        // A self-closed container opens and ends in one tag and leaves the depth as it was.
        if (container && !closing && !tag.endsWith('/') && ++depth > limits.maxDepth)
            return false;
        i = end + 1;
    }
    return true;
}

// Copies a node and everything below it; the node stays the caller's. The recursion goes as deep
// as the list is nested, which the limit checks have bounded before parsing.
PlistValue fromNode(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t v = 0;
        plist_get_bool_val(node, &v);
        return PlistValue::boolean(v != 0);
    }
    case PLIST_UINT: {
        std::uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return PlistValue::unsignedInteger(v);
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return PlistValue::real(v);
    }
    case PLIST_STRING: {
        std::uint64_t length = 0;
        // The pointer leads into the node's own memory, so the text is copied before the tree is
        // freed. The explicit length keeps zero characters inside the text.
        const char *s = plist_get_string_ptr(node, &length);
        return PlistValue::string(QString::fromUtf8(s, qsizetype(length)));
    }
    case PLIST_DATA: {
        std::uint64_t length = 0;
        const char *d = plist_get_data_ptr(node, &length);
        return PlistValue::data(QByteArray(d, qsizetype(length)));
    }
    case PLIST_DATE: {
        std::int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return PlistValue::date(sec + usec / 1e6);
    }
    case PLIST_ARRAY: {
        QList<PlistValue> items;
        const std::uint32_t n = plist_array_get_size(node);
        for (std::uint32_t i = 0; i < n; ++i)
            items.append(fromNode(plist_array_get_item(node, i)));
        return PlistValue::array(std::move(items));
    }
    case PLIST_DICT: {
        PlistValue::Entries entries;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            // A null value marks the end of the dictionary. The key is allocated anew for each
            // entry and the iterator once, and both are ours to free.
            if (!value) {
                free(key);
                break;
            }
            entries.append({QString::fromUtf8(key), fromNode(value)});
            free(key);
        }
        free(it);
        return PlistValue::dict(std::move(entries));
    }
    // A kind with no counterpart in PlistValue becomes a default value, which keeps its place in
    // the array or dictionary around it.
    default:
        return {};
    }
}

// Takes ownership of `raw`, which is freed on return. A null root, as a failed parse leaves it,
// gives nullopt.
std::optional<PlistValue> fromLibplist(plist_t raw)
{
    PlistPtr root(raw);
    if (!root)
        return std::nullopt;
    return fromNode(root.get());
}

} // namespace

std::optional<PlistValue> plistFromBinary(const QByteArray &bytes, const PlistLimits &limits)
{
    if (!binaryPlistWithinLimits(bytes, limits))
        return std::nullopt;
    // Starts as null because failure is told by the root alone; the parser's return value is not
    // used.
    plist_t root = nullptr;
    plist_from_bin(bytes.constData(), std::uint32_t(bytes.size()), &root);
    return fromLibplist(root);
}

std::optional<PlistValue> plistFromBytes(const QByteArray &bytes, const PlistLimits &limits)
{
    // The first bytes choose the format: whatever starts like a binary list is never tried as XML,
    // even when the binary check refuses it.
    if (bytes.startsWith("bplist"))
        return plistFromBinary(bytes, limits);
    if (bytes.isEmpty() || !xmlWithinLimits(bytes, limits))
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_xml(bytes.constData(), std::uint32_t(bytes.size()), &root);
    return fromLibplist(root);
}

// --- writing ---

namespace {

// Builds a new tree that the caller must free. Containers take over the nodes put into them, so
// freeing the root frees them all.
plist_t toNode(const PlistValue &v)
{
    switch (v.type()) {
    case PlistValue::Type::Bool:
        return plist_new_bool(v.toBool() ? 1 : 0);
    case PlistValue::Type::Integer:
        return plist_new_uint(v.toUInt64());
    case PlistValue::Type::Real:
        return plist_new_real(v.toReal());
    case PlistValue::Type::String:
        return plist_new_string(v.toString().toUtf8().constData());
    case PlistValue::Type::Data:
        return plist_new_data(v.toData().constData(), std::uint64_t(v.toData().size()));
    case PlistValue::Type::Date: {
        // floor, not truncation, so that the microseconds are not negative for dates before 2001:
        // -1.25 becomes -2 seconds and 750000 microseconds.
        const double whole = std::floor(v.toReal());
        return plist_new_date(std::int32_t(whole), std::int32_t(std::lround((v.toReal() - whole) * 1e6)));
    }
    case PlistValue::Type::Array: {
        plist_t a = plist_new_array();
        for (const auto &item : v.items())
            plist_array_append_item(a, toNode(item));
        return a;
    }
    case PlistValue::Type::Dict: {
        plist_t d = plist_new_dict();
        for (const auto &e : v.entries())
            plist_dict_set_item(d, e.first.toUtf8().constData(), toNode(e.second));
        return d;
    }
    case PlistValue::Type::None:
        break;
    }
    // A value of type None has no node; at the top level this makes write() return an empty array.
    return nullptr;
}

// The writer and the release function belong together: each format's buffer goes back through
// libplist's own function for it.
template <class Writer, class Release> QByteArray write(const PlistValue &value, Writer writer, Release release)
{
    PlistPtr root(toNode(value));
    if (!root)
        return {};
    char *out = nullptr;
    std::uint32_t length = 0;
    writer(root.get(), &out, &length);
    // Copies the buffer, since it is released just below; no buffer gives an empty array.
    QByteArray bytes(out, out ? qsizetype(length) : 0);
    if (out)
        release(out);
    return bytes;
}

} // namespace

QByteArray plistToBinary(const PlistValue &value) { return write(value, plist_to_bin, plist_to_bin_free); }

QByteArray plistToXml(const PlistValue &value) { return write(value, plist_to_xml, plist_to_xml_free); }

} // namespace zv
