#pragma once
// What the routing centre must put back when routing ends: the user's default devices and every mute
// and volume that routing changed. It is written to the user defaults (and synchronised) before each
// change, so that a run that ends without restoring (killed, crashed) is restored by the next start.
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>
#include <vector>

namespace zv {

struct AudioRoutingMemory {
    struct Mute {
        QString uid;
        bool isInput = false;
        bool wasMuted = true; // routing unmuted it
        bool operator==(const Mute &) const = default;
    };
    struct Volume {
        QString uid;
        bool isInput = true;
        std::vector<std::uint32_t> before; // channels before routing changed them
        std::vector<std::uint32_t> after;  // what routing set
        bool operator==(const Volume &) const = default;
    };

    QString originInputUID, originOutputUID, originSystemUID;
    QString selectInputUID, selectOutputUID;
    std::vector<Mute> mutes;
    std::vector<Volume> volumes;

    bool remembersMute(const QString &uid, bool isInput) const;
    bool remembersVolume(const QString &uid, bool isInput) const;

    QVariantMap toVariant() const;
    static AudioRoutingMemory fromVariant(const QVariantMap &map);

    // The store: present while routing is in force.
    static std::optional<AudioRoutingMemory> load();
    void save() const;
    static void clear();
    bool operator==(const AudioRoutingMemory &) const = default;
};

} // namespace zv
