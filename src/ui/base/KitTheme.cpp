/*
 * Builds one dark palette and installs it, together with the Fusion style, for the whole
 * application and its tooltips. The palette gives all three colour groups the same surfaces first
 * and dims the text of the disabled group, then overrides a few disabled surfaces.
 */
#include "ui/base/KitTheme.h"

#include "ui/base/KitPalette.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>

namespace zv::kit {

QPalette kitPalette()
{
    const QColor window = kitColor(kKitWindowBackground);
    const QColor field = kitColor(kKitFieldBackground);
    const QColor button = kitColor(kKitButtonFace);
    const QColor text = kitColor(kKitMainText);
    const QColor disabled = kitColor(kKitDisabledText);

    QPalette p;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::Base, field);
        p.setColor(group, QPalette::AlternateBase, kitColor("#262626"));
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ToolTipBase, kitColor(kKitPanelBackground));
        // Fusion draws its bevels and frames from these.
        p.setColor(group, QPalette::Light, kitColor("#4A4A4A"));
        p.setColor(group, QPalette::Midlight, kitColor("#404040"));
        p.setColor(group, QPalette::Mid, kitColor("#262626"));
        p.setColor(group, QPalette::Dark, kitColor(kKitPanelBorder));
        p.setColor(group, QPalette::Shadow, Qt::black);
        p.setColor(group, QPalette::Highlight, kitColor(kKitStrongAccent));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, kitColor("#6CB4FF"));
        p.setColor(group, QPalette::LinkVisited, kitColor("#6CB4FF"));
        p.setColor(group, QPalette::BrightText, kitColor("#FF6B6B"));
        p.setColor(group, QPalette::PlaceholderText, kitColor("#A0A0A0"));
        const QColor groupText = group == QPalette::Disabled ? disabled : text;
        p.setColor(group, QPalette::WindowText, groupText);
        p.setColor(group, QPalette::Text, groupText);
        p.setColor(group, QPalette::ButtonText, groupText);
        // Unlike the other text roles this one is not dimmed in the disabled group.
        p.setColor(group, QPalette::ToolTipText, text);
    }
    // These have to follow the loop, which writes the same roles for the disabled group and would
    // overwrite them.
    p.setColor(QPalette::Disabled, QPalette::Button, kitColor("#333333"));
    p.setColor(QPalette::Disabled, QPalette::Base, kitColor("#262626"));
    p.setColor(QPalette::Disabled, QPalette::Highlight, kitColor("#4A4A4A"));
    return p;
}

void applyKitTheme()
{
    // The desktop's file chooser and message boxes would bring the desktop's colours.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // create() returns null for a style it cannot make, and the current style then stays.
    // QApplication takes ownership of the style it is given.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    const QPalette palette = kitPalette();
    // Comes after the style, because switching the application style can reset the palette.
    QApplication::setPalette(palette);
    // Tooltips keep a palette of their own, so the application's palette alone would not colour
    // them.
    QToolTip::setPalette(palette);
}

} // namespace zv::kit
