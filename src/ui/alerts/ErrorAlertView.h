#pragma once
// ErrorAlertView: the card a device or camera recording window lays over its content when a recording
// ended badly: a message and two buttons, "Record again" and "Save" (the partial recording exists on
// disk) or "Done" (it does not), over a dimmed background that takes every click.
//
//   ErrorAlertView *card = ErrorAlertView::view();
//   card->setAlertTitle(message);
//   card->setFileURL(QUrl::fromLocalFile(partialPath));   // "Save" when the file exists, else "Done"
//   card->showInView(contentView);                        // covers it, follows its size
//   card->setHander([this](int action) { ... ErrorAlertAction ... });
//
// A press calls the block once with ErrorAlertActionRetry, ...Save or ...Done and then the overlay
// removes and frees itself; the block may free the window (and with it the overlay) safely. Main
// thread only.
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

#include "ui/alerts/ErrorAlertLayout.h"

class QPushButton;

namespace zv {

namespace kit { class PlainLabel; }

class ErrorAlertView : public QWidget {
    Q_OBJECT
public:
    using Hander = std::function<void(int action)>;

    // The card's designed size.
    static constexpr QSize kCardSize{420, 230};

    // A new overlay, not shown; owned by the caller until showInView() hands it to the view.
    static ErrorAlertView *view();

    void setAlertTitle(const QString &title);
    const QString &alertTitle() const { return m_alertTitle; }
    void setFileURL(const QUrl &url);
    const QUrl &fileURL() const { return m_fileURL; }
    void setSupportSave(bool supportSave);
    bool supportSave() const { return m_supportSave; }
    void showInView(QWidget *view);
    void setHander(Hander hander) { m_hander = std::move(hander); }

    void retryAction();
    void saveAction();
    // Removes the overlay from its view and frees it (later, in the event loop).
    void hidden();

    QSizeF initSize() const { return m_initSize; }
    QWidget *bgView() const { return m_bgView; }
    QWidget *contentCV() const { return m_contentCV; }
    kit::PlainLabel *alertTitleLbl() const { return m_alertTitleLbl; }
    QPushButton *retryBtn() const { return m_retryBtn; }
    QPushButton *saveBtn() const { return m_saveBtn; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    ErrorAlertView();
    void press(ErrorAlertAction action);
    void layoutCard();
    void layoutCardContent();

    QString m_alertTitle;
    QUrl m_fileURL;
    bool m_supportSave = false;
    bool m_pressed = false;
    Hander m_hander;
    QSizeF m_initSize;
    QWidget *m_bgView = nullptr;
    QWidget *m_contentCV = nullptr;
    kit::PlainLabel *m_alertTitleLbl = nullptr;
    QPushButton *m_retryBtn = nullptr;
    QPushButton *m_saveBtn = nullptr;
    QPointer<QWidget> m_container;
};

} // namespace zv
