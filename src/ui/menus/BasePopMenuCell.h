#pragma once
// One row of a pop-up menu: a tick at the left, an optional image, the title and an optional second
// line. The row measures itself by the rules of ui/menus/MenuMetrics.h, highlights in the accent
// colour while the pointer is over it (when usable), and on a click ticks itself and calls hander.
//
// Configuration order (the row works out its height in setSubTitle from the bound and image given
// before): setMaxWidth, setEditEnable, setData, setGroupIndex, setMarkImage, setTitle, setSubTitle,
// setSelected. setSubTitle keeps the row's top edge and width and sets its height.
#include <QWidget>

#include <cstdint>
#include <functional>

#include "ui/menus/PopMenu+Data.h"

class QLabel;

namespace zv {

namespace kit { class PlainLabel; }

class BasePopMenuCell final : public QWidget {
public:
    // A new row; the caller owns it (the menu parents it to its list).
    static BasePopMenuCell *cell();

    void setTitle(const QString &title);
    const QString &title() const { return m_title; }
    void setSubTitle(const QString &subTitle);
    const QString &subTitle() const { return m_subTitle; }
    void setMarkImage(const QString &name);
    const QString &markImage() const { return m_markImage; }
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    void setEditEnable(bool enable);
    bool editEnable() const { return m_editEnable; }
    void setData(MenuRecordPtr record) { m_data = std::move(record); }
    const MenuRecordPtr &data() const { return m_data; }
    void setGroupIndex(std::int64_t g) { m_groupIndex = g; }
    std::int64_t groupIndex() const { return m_groupIndex; }
    void setMaxWidth(qreal w) { m_maxWidth = w; }
    qreal maxWidth() const { return m_maxWidth; }

    // The click: ignored unless editEnable; else ticks the row, then calls hander with it. hander may
    // reconfigure or hide the menu, but must not free the row synchronously.
    void toggleAction();
    std::function<void(BasePopMenuCell *)> hander;

    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool on);
    // 1.0 when usable, 0.6 when not.
    qreal alphaValue() const { return m_editEnable ? 1.0 : 0.6; }

    QLabel *toggleIV() const { return m_toggleIV; }
    QLabel *markIV() const { return m_markIV; }
    kit::PlainLabel *titleLbl() const { return m_titleLbl; }
    kit::PlainLabel *subTitleLbl() const { return m_subTitleLbl; }

    // sizeForTitle:subTitle:needImage:maxWidth: and its shorter forms (no second line, no image,
    // bound 400).
    static QSizeF sizeForTitle(const QString &title, const QString &subTitle, bool needImage, qreal maxWidth);
    static QSizeF sizeForTitle(const QString &title, const QString &subTitle, bool needImage);
    static QSizeF sizeForTitle(const QString &title, bool needImage);
    static QSizeF sizeForTitle(const QString &title);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    BasePopMenuCell();
    void layoutContents();

    QString m_title;
    QString m_subTitle;
    QString m_markImage;
    MenuRecordPtr m_data;
    std::int64_t m_groupIndex = kMenuBareItemsGroup;
    bool m_selected = false;
    bool m_editEnable = true;
    bool m_highlighted = false;
    qreal m_maxWidth = 400;
    QLabel *m_toggleIV;
    QLabel *m_markIV;
    kit::PlainLabel *m_titleLbl;
    kit::PlainLabel *m_subTitleLbl;
};

} // namespace zv
