#pragma once
// The header row of one group of a pop-up menu: the group's title under a thin separator line along
// the top edge (hidden on the first header). 34 points high; the menu frames it.
#include <QWidget>

#include "ui/menus/PopMenu+Data.h"

namespace zv {

namespace kit { class PlainLabel; }

class BasePopMenuTopCell final : public QWidget {
public:
    // A new header; the caller owns it (the menu parents it to its list).
    static BasePopMenuTopCell *cell();

    void setTitle(const QString &title);
    const QString &title() const { return m_title; }
    void setDisableSepLine(bool disable);
    bool disableSepLine() const { return m_disableSepLine; }
    void setEditEnable(bool enable);
    bool editEnable() const { return m_editEnable; }
    void setData(MenuRecordPtr group) { m_data = std::move(group); }
    const MenuRecordPtr &data() const { return m_data; }
    void setMaxWidth(qreal w) { m_maxWidth = w; }
    qreal maxWidth() const { return m_maxWidth; }
    // 1.0 when usable, 0.6 when not.
    qreal alphaValue() const;
    kit::PlainLabel *titleLbl() const { return m_titleLbl; }

    // 35 for a null title, else the title's width within maxWidth - 35, plus 35.
    static qreal widthForTitle(const QString &title, qreal maxWidth);
    static qreal widthForTitle(const QString &title);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    BasePopMenuTopCell();

    QString m_title;
    MenuRecordPtr m_data;
    qreal m_maxWidth = 400;
    bool m_disableSepLine = false;
    bool m_editEnable = true;
    kit::PlainLabel *m_titleLbl;
};

} // namespace zv
