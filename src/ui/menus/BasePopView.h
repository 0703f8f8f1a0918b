#pragma once
// The drop-down selector: a rounded face showing the chosen title, with an arrow when there is a
// choice, that opens a PopMenu of its titles under itself and reports the chosen position.
//
// Usage:
//   auto *quality = new BasePopView(panel);
//   quality->setItems({"4K", "1080P", "720P"});
//   quality->setIndexOfSelected(1);
//   quality->hander = [this](std::size_t index) { ... };   // after a pick; indexOfSelected() holds it
//
// At most one drop-down is open in the process: opening one closes the other's menu. Main thread only.
#include <QColor>
#include <QStringList>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace zv {

namespace kit { class PlainLabel; }
class PopMenu;

class BasePopView final : public QWidget {
public:
    explicit BasePopView(QWidget *parent = nullptr);
    ~BasePopView() override;

    // Builds the face once (later calls do nothing).
    void loadViews();

    void setItems(const QStringList &items);
    const QStringList &items() const { return m_items; }
    void setSubItems(const QStringList &subItems);
    const QStringList &subItems() const { return m_subItems; }
    void setImages(const QStringList &images);
    const QStringList &images() const { return m_images; }
    // Clamped to the last item; with no items stored unchanged and the placeholder shown.
    void setIndexOfSelected(std::size_t index);
    std::size_t indexOfSelected() const { return m_indexOfSelected; }
    // Shows a title without changing the items or the index.
    void setTitle(const QString &title);
    // The face's button takes clicks only while enabled and with at least one item. (Hides
    // QWidget::setEnabled on purpose: the face itself stays enabled.)
    void setEnabled(bool enabled);
    bool enabled() const { return m_enabled; }
    void setEditEnable(bool enable);
    bool editEnable() const { return m_editEnable; }
    void setBoardColor(const QColor &colour);
    const QColor &boardColor() const { return m_boardColor; }
    void setBorderColor(const QColor &colour);
    const QColor &borderColor() const { return m_borderColor; }
    void setBorderWidth(std::int8_t width);
    std::int8_t borderWidth() const { return m_borderWidth; }
    void setPlaceHoldString(const QString &text) { m_placeHoldString = text; }
    const QString &placeHoldString() const { return m_placeHoldString; }
    void setMaxWidth(qreal w) { m_maxWidth = w; }
    qreal maxWidth() const { return m_maxWidth; }
    void setMaxHeight(qreal h) { m_maxHeight = h; }
    qreal maxHeight() const { return m_maxHeight; }
    void setNeedCover(bool cover) { m_needCover = cover; }
    bool needCover() const { return m_needCover; }
    // -1 automatic, else a Qt::Alignment.
    void setAlignment(int alignment);
    int alignment() const { return m_alignment; }

    // The face's click: opens the menu, or closes it when it is open.
    void itemAction();
    // Closes the menu and leaves the open slot.
    void reset();

    // Runs after the user picked an item, with its position (also when it was already chosen).
    std::function<void(std::size_t)> hander;

    PopMenu *popMenu() const { return m_popMenu.get(); }
    kit::PlainLabel *titleLbl() const { return m_titleLbl; }
    QLabel *selectIV() const { return m_selectIV; }
    QPushButton *btn() const { return m_btn; }
    QWidget *contentView() const { return m_contentView; }
    qreal arrowAlpha() const { return m_arrowAlpha; }
    // The drop-down whose menu was opened last, if it is still there.
    static BasePopView *openPopView();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutFace();
    void setArrowAlpha(qreal alpha);
    void ensureMenu();

    QStringList m_items;
    QStringList m_subItems;
    QStringList m_images;
    std::size_t m_indexOfSelected = 0;
    QString m_placeHoldString;
    int m_alignment = -1;
    qreal m_maxWidth = 400;
    qreal m_maxHeight = 400;
    bool m_needCover = false;
    bool m_editEnable = true;
    bool m_enabled = true;
    QColor m_boardColor;
    std::int8_t m_borderWidth = 0;
    QColor m_borderColor;
    qreal m_arrowAlpha = 1.0;
    QWidget *m_contentView = nullptr;
    kit::PlainLabel *m_titleLbl = nullptr;
    QLabel *m_selectIV = nullptr;
    QPushButton *m_btn = nullptr;
    std::unique_ptr<PopMenu> m_popMenu;
};

} // namespace zv
