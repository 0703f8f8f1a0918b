#pragma once
// The small widgets and texts the screen window's files share: its plain labels and buttons, the
// quality titles, the panel's width, the control window's size and the clock's text.
#include <QLabel>
#include <QPushButton>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace zv::screenwindow {

inline const QStringList kQualityTitles{QStringLiteral("4K"), QStringLiteral("1080P"), QStringLiteral("720P")};
constexpr int kPanelWidth = 330;
constexpr QSize kControlSize{210, 40};

inline QString clockText(std::uint64_t s)
{
    return QString::asprintf("%02lu:%02lu:%02lu", (unsigned long)(s / 3600), (unsigned long)(s % 3600 / 60),
                             (unsigned long)(s % 60));
}

inline QLabel *plainLabel(QWidget *parent, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText); // device names and window titles come from outside the program
    l->setStyleSheet(QStringLiteral("color: white;"));
    return l;
}

inline QPushButton *button(QWidget *parent, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// A flat button showing only an image; its text becomes the tool tip.
inline QPushButton *imageButton(QWidget *parent, const QString &tip)
{
    auto *b = button(parent, QString());
    b->setFlat(true);
    b->setIconSize(QSize(32, 32));
    b->setToolTip(tip);
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    return b;
}

} // namespace zv::screenwindow
