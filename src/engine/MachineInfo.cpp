/*
 * Reads facts about the machine from small system files and from the interface list. GetDeviceInfo
 * tries the device tree folders in order and then the DMI folder, and the product name and
 * compatible getters turn its result into clean text. The version comes from the first os-release
 * file that opens, the device identifier from the first Ethernet-type entry. A source that cannot
 * be read leads to an empty or invalid value, not to an error.
 */
#include "engine/MachineInfo.h"

#include <algorithm>
#include <QFile>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <sys/socket.h>

namespace zv {

namespace {

// Property files are small; a longer one is not a property.
constexpr qint64 kMaxPropertyBytes = 64 * 1024;

// nullopt means that the file did not open. An empty file gives an empty array, which
// GetDeviceInfo still takes as a found property, so DMI is not asked then.
std::optional<QByteArray> readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.read(kMaxPropertyBytes);
}

QString dmiText(const MachineInfoSources &sources, const QString &name)
{
    const auto bytes = readSmallFile(sources.dmiFolder + QLatin1Char('/') + name);
    return bytes ? QString::fromUtf8(*bytes).trimmed() : QString();
}

QString withoutTrailingNulsAndSpace(QString text)
{
    // Device tree strings end in a NUL, which trimmed() alone would leave in place. Going back
    // from the end cuts "ab", NUL, newline to 2 characters, while NULs between the entries of a
    // compatible list stay.
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == QChar(0) || text[end - 1].isSpace()))
        --end;
    text.truncate(end);
    return text;
}

QString propertyText(const QString &key, const MachineInfoSources &sources)
{
    const QVariant value = GetDeviceInfo(key, sources);
    if (!value.isValid())
        return QString();
    const QString text = value.typeId() == QMetaType::QString ? value.toString() : QString::fromUtf8(value.toByteArray());
    return withoutTrailingNulsAndSpace(text);
}

std::optional<std::vector<LinkAddress>> systemInterfaces()
{
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    std::vector<LinkAddress> out;
    for (ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        LinkAddress a;
        a.interfaceName = QString::fromLocal8Bit(entry->ifa_name);
        a.hasAddress = entry->ifa_addr != nullptr;
        if (a.hasAddress) {
            a.family = entry->ifa_addr->sa_family;
            if (a.family == AF_PACKET) {
                const auto *ll = reinterpret_cast<const sockaddr_ll *>(entry->ifa_addr);
                a.hardwareType = ll->sll_hatype;
                // The reported length can exceed the 8 bytes of sll_addr, as with 20-byte
                // InfiniBand addresses, so the copy is clamped to the array.
                const int length = std::min<int>(ll->sll_halen, int(sizeof ll->sll_addr));
                a.hardwareAddress = QByteArray(reinterpret_cast<const char *>(ll->sll_addr), length);
            }
        }
        out.push_back(std::move(a));
    }
    ::freeifaddrs(list);
    return out;
}

} // namespace

const MachineInfoSources &MachineInfoSources::system()
{
    static const MachineInfoSources sources = [] {
        MachineInfoSources s;
        s.interfaces = systemInterfaces;
        return s;
    }();
    return sources;
}

QVariant GetDeviceInfo(const QString &key, const MachineInfoSources &sources)
{
    // The key becomes a file name below, so a slash or a leading dot is refused to keep the lookup
    // inside the source folders.
    if (key.isEmpty() || key.contains(QLatin1Char('/')) || key.startsWith(QLatin1Char('.')))
        return {};
    const QString treeKey = key == QLatin1String("product-name") ? QStringLiteral("model") : key;
    for (const QString &folder : sources.deviceTreeFolders) {
        if (auto bytes = readSmallFile(folder + QLatin1Char('/') + treeKey))
            return *bytes;
    }
    QString text;
    if (key == QLatin1String("product-name")) {
        text = dmiText(sources, QStringLiteral("product_name"));
    } else if (key == QLatin1String("compatible")) {
        QStringList parts{dmiText(sources, QStringLiteral("sys_vendor")), dmiText(sources, QStringLiteral("product_family"))};
        // Empty parts go before the join, so a vendor "A" without a product family gives "A" and
        // not "A,".
        parts.removeAll(QString());
        text = parts.join(QLatin1Char(','));
    } else {
        text = dmiText(sources, QString(key).replace(QLatin1Char('-'), QLatin1Char('_')));
    }
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QString GetProductName(const MachineInfoSources &sources) { return propertyText(QStringLiteral("product-name"), sources); }

QString GetCompatible(const MachineInfoSources &sources) { return propertyText(QStringLiteral("compatible"), sources); }

QString GetSystemVersion(const MachineInfoSources &sources)
{
    for (const QString &path : sources.osReleaseFiles) {
        const auto bytes = readSmallFile(path);
        if (!bytes)
            continue;
        for (const QByteArray &line : bytes->split('\n')) {
            if (!line.startsWith("VERSION_ID="))
                continue;
            // 11 is the length of "VERSION_ID=". A quoted "12" is 4 characters here and mid(1, 2)
            // leaves 12; the size check keeps a lone quote from counting as a pair.
            QString value = QString::fromUtf8(line.mid(11)).trimmed();
            if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
                value.back() == value.front())
                value = value.mid(1, value.size() - 2);
            return value.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        }
        return QString(); // the first file that exists is the one in force
    }
    return QString();
}

QString getDeviceId(const MachineInfoSources &sources)
{
    if (!sources.interfaces)
        return QString();
    const auto list = sources.interfaces();
    if (!list)
        return QString();
    for (const LinkAddress &entry : *list) {
        // The loopback interface has AF_PACKET entries too, but with another hardware type, so it
        // is passed over.
        if (!entry.hasAddress || entry.family != AF_PACKET || entry.hardwareType != ARPHRD_ETHER)
            continue;
        QStringList pairs;
        for (char byte : entry.hardwareAddress)
            pairs << QStringLiteral("%1").arg(uint(quint8(byte)), 2, 16, QLatin1Char('0')).toUpper();
        return pairs.join(QLatin1Char(':'));
    }
    return QString();
}

} // namespace zv
