/*
 * Fixes a label to plain, inert text, setting the format before the text so no string is
 * interpreted as markup.
 */
#include "ui/base/PlainLabel.h"

namespace zv::kit {

PlainLabel::PlainLabel(QWidget *parent) : PlainLabel(QString(), parent) {}

PlainLabel::PlainLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setText(text);
}

} // namespace zv::kit
