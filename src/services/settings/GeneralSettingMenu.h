#pragma once
// The settings window's pane selector: a row of nine equal-width items (icon and title), of which the
// default items General and Shortcuts are shown; the index of an item is the pane it selects. A click
// selects the item and calls the handler, also for the item already selected; setType() only marks.
// Main thread only.
#include <QList>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace zv {

class GeneralSettingMenuItem : public QWidget {
public:
    explicit GeneralSettingMenuItem(QWidget *parent = nullptr);

    void setImageName(const QString &name);
    const QString &imageName() const { return m_imageName; }
    void setTitle(const QString &title);
    const QString &title() const { return m_title; }
    // Selected items get a background of black at alpha 0.1 (faded in).
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    // The width the title needs, at least 64.
    float minWidth() const;
    void itemAction();

    std::function<void(GeneralSettingMenuItem *)> hander;
    QPushButton *menuItemBtn = nullptr;
    QLabel *menuItemIV = nullptr;
    QLabel *menuItemLbl = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_imageName, m_title;
    bool m_selected = false;
    qreal m_backgroundAlpha = 0;
};

class GeneralSettingMenu : public QWidget {
public:
    static constexpr int kItemCount = 9;
    explicit GeneralSettingMenu(QWidget *parent = nullptr);

    static QList<QVariantMap> defaultItemsInfo();
    void setItemsInfo(const QList<QVariantMap> &info);
    const QList<QVariantMap> &itemsInfo() const { return m_itemsInfo; }
    void setType(int type);
    int type() const { return m_type; }
    void itemAction(GeneralSettingMenuItem *item);
    // The titles of the default items, in order.
    QStringList titles() const;

    std::function<void(GeneralSettingMenu *, int index)> hander;
    QList<GeneralSettingMenuItem *> itemViews;

private:
    QList<QVariantMap> m_itemsInfo;
    int m_type = 0;
};

} // namespace zv
