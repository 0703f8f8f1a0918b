/*
 * Translates between key presses and shortcuts stored as lists of strings, with modifier signs
 * first and the key's name last. A press is reduced to an X11 key symbol, looked up as one of the
 * program's key codes and then named, giving a list such as "⇧", "⌘" and a key name. The opposite
 * direction turns a list into Qt modifiers and a Qt key, and lets QKeySequence write the text.
 * Both directions must use the same pairing of signs and Qt modifiers. The only state is a few
 * lookup tables, built on first use.
 */
#include "services/settings/ShortcutCapture.h"

#include "engine/NSObject+Tools.h"

#include <X11/keysym.h>

#include <QHash>
#include <QKeySequence>

namespace zv {

namespace {

// Key symbols of the program's key codes, the inverse of keySymForKeyCode.
const QHash<std::uint32_t, int> &codesBySym()
{
    // When several codes give the same symbol, the lowest code wins. Codes without a symbol are
    // left out, so 0 is never a key of the table and looking it up always fails.
    static const auto table = [] {
        QHash<std::uint32_t, int> t;
        for (int code = 0; code <= 126; ++code)
            if (const std::uint32_t sym = keySymForKeyCode(std::uint16_t(code)); sym && !t.contains(sym))
                t.insert(sym, code);
        return t;
    }();
    return table;
}

// Qt keys outside the printable range, as key symbols.
std::uint32_t symOfSpecialKey(int key, bool keypad)
{
    // Both ranges are consecutive, so the offset carries over: F5 is 4 past Key_F1 and becomes
    // XK_F1 + 4.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F20)
        return XK_F1 + std::uint32_t(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Return: return XK_Return;
    case Qt::Key_Enter: return XK_KP_Enter;
    // Qt reports Tab pressed with Shift as Backtab; both are the same physical key.
    case Qt::Key_Tab: case Qt::Key_Backtab: return XK_Tab;
    case Qt::Key_Escape: return XK_Escape;
    case Qt::Key_Backspace: return XK_BackSpace;
    case Qt::Key_Delete: return XK_Delete;
    case Qt::Key_Insert: return XK_Insert;
    case Qt::Key_Home: return XK_Home;
    case Qt::Key_End: return XK_End;
    case Qt::Key_PageUp: return XK_Prior;
    case Qt::Key_PageDown: return XK_Next;
    case Qt::Key_Left: return XK_Left;
    case Qt::Key_Right: return XK_Right;
    case Qt::Key_Up: return XK_Up;
    case Qt::Key_Down: return XK_Down;
    case Qt::Key_Clear: return XK_Clear;
    default: break;
    }
    // Qt uses the same key value for a digit on the keypad and in the main row, and only the
    // modifier flag tells them apart. With it, Key_5 becomes XK_KP_0 + 5.
    if (keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return XK_KP_0 + std::uint32_t(key - Qt::Key_0);
        switch (key) {
        case Qt::Key_Asterisk: return XK_KP_Multiply;
        case Qt::Key_Plus: return XK_KP_Add;
        case Qt::Key_Minus: return XK_KP_Subtract;
        case Qt::Key_Slash: return XK_KP_Divide;
        case Qt::Key_Period: return XK_KP_Decimal;
        case Qt::Key_Equal: return XK_KP_Equal;
        default: break;
        }
    }
    return 0;
}

// A printable symbol as the unshifted key of a US keyboard gives it ("A" -> "a", "!" -> "1").
std::uint32_t unshifted(std::uint32_t sym)
{
    // X11 symbols of printable ASCII characters equal their character codes, so plain character
    // arithmetic works here.
    if (sym >= 'A' && sym <= 'Z')
        return sym - 'A' + 'a';
    // The two strings are paired by position and must stay equally long: "!" at index 0 gives "1",
    // and "?" at index 19 gives "/".
    static const QHash<std::uint32_t, std::uint32_t> shifted = [] {
        const char from[] = "!@#$%^&*()_+{}|:\"<>?~";
        const char to[] = "1234567890-=[]\\;',./`";
        QHash<std::uint32_t, std::uint32_t> t;
        for (int i = 0; from[i]; ++i)
            t.insert(std::uint8_t(from[i]), std::uint8_t(to[i]));
        return t;
    }();
    return shifted.value(sym, sym);
}

} // namespace

// Tells whether the press is a modifier or lock key by itself, which cannot complete a shortcut.
// The Qt key is checked first; the native symbol range then catches modifiers that Qt reports
// under some other key value.
bool isModifierOnlyPress(const KeyPress &press)
{
    switch (press.key) {
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Meta: case Qt::Key_Alt: case Qt::Key_AltGr:
    case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_Hyper_L: case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock: case Qt::Key_NumLock: case Qt::Key_ScrollLock:
        return true;
    default:
        return press.nativeKeySym >= XK_Shift_L && press.nativeKeySym <= XK_Hyper_R;
    }
}

// Finds the program's code for a press, or -1. The native symbol is tried as it came, then in its
// unshifted form, so Shift+1 arriving as "!" can still be found as "1". The Qt key is used only
// when both fail, for example when the native symbol is 0.
int keyCodeOfPress(const KeyPress &press)
{
    const bool keypad = press.modifiers.testFlag(Qt::KeypadModifier);
    const auto &table = codesBySym();
    for (std::uint32_t sym : {press.nativeKeySym, unshifted(press.nativeKeySym)})
        if (sym && table.contains(sym))
            return table.value(sym);
    std::uint32_t sym = symOfSpecialKey(press.key, keypad);
    // Qt's letter keys carry upper-case codes, so Key_A (0x41) is lowered to "a" before the
    // lookup. A key outside this range leaves the symbol at 0, which gives -1.
    if (!sym && press.key >= 0x20 && press.key <= 0x7e)
        sym = unshifted(std::uint32_t(press.key));
    return table.value(sym, -1);
}

// Builds the list in the fixed order ⌃, ⌥, ⇧, ⌘, whatever order the keys were pressed in, so equal
// combinations give equal lists. There is no result for a modifier alone, a press without
// modifiers or a key without a code.
std::optional<QStringList> shortcutForKeyPress(const KeyPress &press)
{
    if (isModifierOnlyPress(press))
        return std::nullopt;
    QStringList cuts;
    if (press.modifiers.testFlag(Qt::MetaModifier))
        cuts << QStringLiteral("⌃");
    if (press.modifiers.testFlag(Qt::AltModifier))
        cuts << QStringLiteral("⌥");
    if (press.modifiers.testFlag(Qt::ShiftModifier))
        cuts << QStringLiteral("⇧");
    if (press.modifiers.testFlag(Qt::ControlModifier))
        cuts << QStringLiteral("⌘");
    // Shift counts as a modifier here, so Shift with a letter is accepted.
    if (cuts.isEmpty())
        return std::nullopt;
    const int code = keyCodeOfPress(press);
    // Must come before the cast below, which would turn -1 into 65535.
    if (code < 0)
        return std::nullopt;
    cuts << keyStringFormKeyCode(std::uint16_t(code));
    return cuts;
}

namespace {

// The Qt key of a key name of the program's table (NSObject+Tools.cpp); 0 when Qt has none for it.
int qtKeyOfName(const QString &name)
{
    // Names are upper-cased before the lookup, so entries with letters must be written in upper
    // case.
    static const QHash<QString, int> named = {
        {QStringLiteral("⏎"), Qt::Key_Return},   {QStringLiteral("ENTER"), Qt::Key_Enter},
        {QStringLiteral("⇥"), Qt::Key_Tab},      {QStringLiteral("␣"), Qt::Key_Space},
        {QStringLiteral("SPACE"), Qt::Key_Space}, {QStringLiteral(" "), Qt::Key_Space},
        {QStringLiteral("DELETE"), Qt::Key_Backspace}, {QStringLiteral("⌫"), Qt::Key_Delete},
        {QStringLiteral("ESCAPE"), Qt::Key_Escape}, {QStringLiteral("⎋"), Qt::Key_Escape},
        {QStringLiteral("CLEAR"), Qt::Key_Clear}, {QStringLiteral("?"), Qt::Key_Insert},
        {QStringLiteral("HOME"), Qt::Key_Home},  {QStringLiteral("END"), Qt::Key_End},
        {QStringLiteral("PGUP"), Qt::Key_PageUp}, {QStringLiteral("PGDN"), Qt::Key_PageDown},
        {QStringLiteral("←"), Qt::Key_Left},     {QStringLiteral("→"), Qt::Key_Right},
        {QStringLiteral("↑"), Qt::Key_Up},       {QStringLiteral("↓"), Qt::Key_Down},
    };
    const QString upper = name.toUpper();
    if (const auto it = named.constFind(upper); it != named.cend())
        return it.value();
    // The length test lets the letter F itself fall through to the single-character case. "F13"
    // gives Key_F1 + 12, while "F0", "F36" or a word that starts with F gives 0.
    if (upper.size() > 1 && upper.startsWith(QLatin1Char('F'))) {
        bool ok = false;
        const int n = upper.mid(1).toInt(&ok);
        return ok && n >= 1 && n <= 35 ? Qt::Key_F1 + n - 1 : 0;
    }
    // One printable character: Qt's key code is its (upper-case) code point.
    return upper.size() == 1 && upper[0].unicode() >= 0x20 ? upper[0].unicode() : 0;
}

} // namespace

// Writes a shortcut as the platform shows it: "⇧", "⌘", "a" becomes "Ctrl+Shift+A" with English
// key names on Linux. The order of the modifiers in the list does not matter, as they are gathered
// into flags first.
QString stringWithShortCuts(const QStringList &cuts)
{
    if (cuts.isEmpty())
        return {};
    Qt::KeyboardModifiers modifiers;
    QStringList keys;
    for (const QString &part : cuts) {
        if (part == QStringLiteral("⌘"))
            modifiers |= Qt::ControlModifier;
        else if (part == QStringLiteral("⌃"))
            modifiers |= Qt::MetaModifier;
        else if (part == QStringLiteral("⌥"))
            modifiers |= Qt::AltModifier;
        else if (part == QStringLiteral("⇧"))
            modifiers |= Qt::ShiftModifier;
        else
            keys << part;
    }
    const QString key = keys.join(QString());
    // Only a single key part can be mapped to a Qt key. No part, several parts or an unknown name
    // give 0, and the text is then put together by hand: "⌘" with "F36" becomes "Ctrl+F36".
    const int qtKey = keys.size() == 1 ? qtKeyOfName(key) : 0;
    if (qtKey)
        return QKeySequence(QKeyCombination(modifiers, Qt::Key(qtKey))).toString(QKeySequence::NativeText);
    // Qt's names of the modifiers alone ("Ctrl+"), then the program's own name of the key.
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(0))).toString(QKeySequence::NativeText) + key.toUpper();
}

} // namespace zv
