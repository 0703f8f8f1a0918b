/*
 * Translates between key codes, key names and X key symbols from one constant table. Lookups by
 * code go through an array of pointers into that table, lookups by name through a hash of code
 * lists. Both indexes are function-local statics, which C++ builds once on first use even when
 * threads race, and they are only read afterwards.
 */
#include "engine/NSObject+Tools.h"

#include <X11/keysym.h>

#include <QHash>

#include <array>

namespace zv {

namespace {

// One key. The name is UTF-8 and may be shared by several keys, while the code is unique because
// it serves as the array index.
struct KeyEntry {
    std::uint16_t code;
    const char *name;
    std::uint32_t keysym;
};

// Codes 0...126 that have a key; every other code is "Unknown key". Code 114 is the key in the Help
// position, which PC keyboards label Insert.
constexpr KeyEntry kKeys[] = {
    {0, "a", XK_a},          {1, "s", XK_s},           {2, "d", XK_d},          {3, "f", XK_f},
    {4, "h", XK_h},          {5, "g", XK_g},           {6, "z", XK_z},          {7, "x", XK_x},
    {8, "c", XK_c},          {9, "v", XK_v},           {10, "§", XK_section},   {11, "b", XK_b},
    {12, "q", XK_q},         {13, "w", XK_w},          {14, "e", XK_e},         {15, "r", XK_r},
    {16, "y", XK_y},         {17, "t", XK_t},          {18, "1", XK_1},         {19, "2", XK_2},
    {20, "3", XK_3},         {21, "4", XK_4},          {22, "6", XK_6},         {23, "5", XK_5},
    {24, "=", XK_equal},     {25, "9", XK_9},          {26, "7", XK_7},         {27, "-", XK_minus},
    {28, "8", XK_8},         {29, "0", XK_0},          {30, "]", XK_bracketright}, {31, "o", XK_o},
    {32, "u", XK_u},         {33, "[", XK_bracketleft}, {34, "i", XK_i},        {35, "p", XK_p},
    {36, "⏎", XK_Return},    {37, "l", XK_l},          {38, "j", XK_j},         {39, "'", XK_apostrophe},
    {40, "k", XK_k},         {41, ";", XK_semicolon},  {42, "\\", XK_backslash}, {43, ",", XK_comma},
    {44, "/", XK_slash},     {45, "n", XK_n},          {46, "m", XK_m},         {47, ".", XK_period},
    {48, "⇥", XK_Tab},       {49, "␣", XK_space},      {50, "`", XK_grave},     {51, "DELETE", XK_BackSpace},
    {52, "ENTER", XK_KP_Enter}, {53, "ESCAPE", XK_Escape},
    {64, "F17", XK_F17},     {65, ".", XK_KP_Decimal}, {67, "*", XK_KP_Multiply}, {69, "+", XK_KP_Add},
    {71, "CLEAR", XK_Clear}, {75, "/", XK_KP_Divide},  {76, "ENTER", XK_KP_Enter}, {78, "-", XK_KP_Subtract},
    {79, "F18", XK_F18},     {80, "F19", XK_F19},      {81, "=", XK_KP_Equal},  {82, "0", XK_KP_0},
    {83, "1", XK_KP_1},      {84, "2", XK_KP_2},       {85, "3", XK_KP_3},      {86, "4", XK_KP_4},
    {87, "5", XK_KP_5},      {88, "6", XK_KP_6},       {89, "7", XK_KP_7},      {90, "F20", XK_F20},
    {91, "8", XK_KP_8},      {92, "9", XK_KP_9},       {96, "F5", XK_F5},       {97, "F6", XK_F6},
    {98, "F7", XK_F7},       {99, "F3", XK_F3},        {100, "F8", XK_F8},      {101, "F9", XK_F9},
    {103, "F11", XK_F11},    {105, "F13", XK_F13},     {106, "F16", XK_F16},    {107, "F14", XK_F14},
    {109, "F10", XK_F10},    {111, "F12", XK_F12},     {113, "F15", XK_F15},    {114, "?", XK_Insert},
    {115, "HOME", XK_Home},  {116, "PGUP", XK_Prior},  {117, "⌫", XK_Delete},   {118, "F4", XK_F4},
    {119, "END", XK_End},    {120, "F2", XK_F2},       {121, "PGDN", XK_Next},  {122, "F1", XK_F1},
    {123, "←", XK_Left},     {124, "→", XK_Right},     {125, "↓", XK_Down},     {126, "↑", XK_Up},
};

// Returns null both for a code above 126 and for a gap in the table such as 54, so callers test
// the pointer before using it.
const KeyEntry *entryFor(std::uint16_t code)
{
    static const auto byCode = [] {
        // The braces set every slot to null, which marks a code without a key. Size 127 covers
        // indexes 0 to 126; an entry with a higher code would be written past the end unless this
        // grows too.
        std::array<const KeyEntry *, 127> table{};
        for (const KeyEntry &e : kKeys)
            table[e.code] = &e;
        return table;
    }();
    return code < byCode.size() ? byCode[code] : nullptr;
}

const QHash<QString, QList<std::uint16_t>> &codesByName()
{
    static const auto table = [] {
        QHash<QString, QList<std::uint16_t>> t;
        // kKeys is in code order, and every main-row key has a lower code than its keypad twin, so
        // appending keeps the main key first. Code 52 (a second Enter) is reached through the names below.
        for (const KeyEntry &e : kKeys)
            if (e.code != 52)
                t[QString::fromUtf8(e.name)].append(e.code);
        // The assignments below replace what the loop gathered: "ENTER" held only 76, since code
        // 52 was skipped, and "DELETE" only 51. Now both Enter names give [36, 76] and both delete
        // names [51, 117], while "␣" keeps its list from the loop.
        const QList<std::uint16_t> enter{36, 76}, erase{51, 117}, space{49}, escape{53};
        t[QStringLiteral("⏎")] = enter;
        t[QStringLiteral("ENTER")] = enter;
        t[QStringLiteral("DELETE")] = erase;
        t[QStringLiteral("⌫")] = erase;
        t[QStringLiteral("SPACE")] = space;
        t[QStringLiteral(" ")] = space;
        t[QStringLiteral("⎋")] = escape;
        return t;
    }();
    return table;
}

} // namespace

QString keyStringFormKeyCode(std::uint16_t keyCode)
{
    // Names such as "§" and "⏎" are not ASCII, hence the UTF-8 conversion below.
    const KeyEntry *e = entryFor(keyCode);
    return e ? QString::fromUtf8(e->name) : QStringLiteral("Unknown key");
}

// QHash::value gives an empty list for an unknown name and adds no entry; "." gives [47, 65].
QList<std::uint16_t> keyCodesFormKeyString(const QString &keyString) { return codesByName().value(keyString); }

std::uint32_t keySymForKeyCode(std::uint16_t keyCode)
{
    const KeyEntry *e = entryFor(keyCode);
    return e ? e->keysym : 0;
}

} // namespace zv
