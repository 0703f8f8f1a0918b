#pragma once
// VolumeBtn: the volume button of the screen-recording toolbar. Its image shows whether sound is on
// ("record_ic_sound" / "record_ic_sound_none"); a click opens a small window with a vertical slider just
// above it (and closes it again); a click elsewhere in the program, or the program losing focus to
// another one, closes it.
//
//   auto *volume = new VolumeBtn(toolbar);
//   volume->setVolume(1.0f);                               // level 1, sound on; not reported
//   volume->setValueHander([](float level, ProgressViewState state) { ... });
//   volume->setAudioEnabled(false);                        // muted: slider at 0, level kept
//   ... when recording starts: gain = volume->audioEnabled() ? volume->volume() : 0
//
// valueHander gets every slider movement (value, state) and, when the slider opens, (volume(), MouseUp).
// Dragging the slider to 0.001 or below mutes, above it unmutes. Main thread only.
#include <QAbstractButton>
#include <QPointer>

#include <functional>

#include "ui/controls/ProgressView.h"
#include "ui/controls/VolumeState.h"

namespace zv {

namespace kit { class OutsideClickWatcher; }

class VolumeBtn : public QAbstractButton {
    Q_OBJECT
public:
    using ValueHander = ProgressView::ValueHander;

    explicit VolumeBtn(QWidget *parent = nullptr);
    ~VolumeBtn() override;

    void setAudioEnabled(bool enabled);
    bool audioEnabled() const { return m_model.audioEnabled(); }
    void setVolume(float volume);
    float volume() const { return m_model.volume(); }
    float latestValue() const { return m_model.latestValue(); }
    void setLatestValue(float value) { m_model.setLatestValue(value); }
    // The image shown now: "record_ic_sound.pdf" while sound is on, "record_ic_sound_none.pdf" while off
    // (drawn from the compiled-in SVG of that name).
    QString imageName() const { return m_model.imageName(); }
    void setValueHander(ValueHander hander) { m_valueHander = std::move(hander); }
    const ValueHander &valueHander() const { return m_valueHander; }

    // The button's action: opens the slider window when closed, closes it when open.
    void expendAction();
    void setIsExpend(bool expend);
    bool isExpend() const { return m_isExpend; }

    QWidget *sliderWindow() const { return m_sliderWindow; }
    QWidget *sliderCV() const { return m_sliderCV; }
    ProgressView *sliderView() const { return m_sliderView; }

    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    // The on/off state follows audioEnabled only; a click opens the slider instead of toggling it.
    void nextCheckState() override {}

private:
    void loadSliderView();
    void sliderMoved(float value, ProgressViewState state);
    void applyModel();

    kit::VolumeState m_model;
    bool m_isExpend = false;
    ValueHander m_valueHander;
    QPointer<QWidget> m_sliderWindow;
    QWidget *m_sliderCV = nullptr;
    ProgressView *m_sliderView = nullptr;
    kit::OutsideClickWatcher *m_watcher = nullptr;
};

} // namespace zv
