/*
 * Builds the tab's widgets once, at fixed pixel positions for a 620 by 244 area. No signal is
 * connected here; the widgets are public so that other code can wire and update them. Each one has
 * the view as its Qt parent, which deletes it.
 */
#include "app/audio/AudioTabView.h"

#include "ui/base/KitImages.h"
#include "ui/controls/GraphView.h"
#include "ui/controls/ProgressView.h"

#include <QLabel>
#include <QPushButton>

namespace zv {

AudioTabView::AudioTabView(QWidget *parent) : QWidget(parent)
{
    resize(620, 244);
    audioRecordTimeLbl = new QLabel(QStringLiteral("00:00:00"), this);
    audioRecordTimeLbl->setGeometry(0, 24, 620, 48);
    audioRecordTimeLbl->setAlignment(Qt::AlignCenter);
    audioRecordTimeLbl->setStyleSheet(QStringLiteral("color: #FFFFFF; font-size: 36px; background: transparent;"));
    // Created after the time label, whose rectangle it overlaps from y 24 to 34, so it lies on top
    // and receives the clicks there.
    timeSettingBtn = new QPushButton(this);
    timeSettingBtn->setGeometry(560, 10, 40, 24);
    timeSettingBtn->setFlat(true);
    sourceBtn = new QPushButton(this);
    sourceBtn->setGeometry(40, 150, 28, 28);
    sourceBtn->setFlat(true);
    sourceBtn->setIcon(QIcon(kit::kitPixmap(QStringLiteral("record_ic_sound"), QSize(24, 24))));
    selectIV = new QLabel(this);
    selectIV->setGeometry(70, 158, 12, 12);
    selectIV->setPixmap(kit::kitPixmap(QStringLiteral("ic_popview_arrow"), QSize(12, 12)));
    audioRecordBtn = new QPushButton(this);
    audioRecordBtn->setGeometry(100, 142, 44, 44);
    audioRecordBtn->setFlat(true);
    audioRecordBtn->setIconSize(QSize(44, 44));
    // Shares the record button's rectangle, so only one of the two should be visible at a time;
    // the tab starts with record.
    audioRecordPauseBtn = new QPushButton(this);
    audioRecordPauseBtn->setGeometry(100, 142, 44, 44);
    audioRecordPauseBtn->setFlat(true);
    audioRecordPauseBtn->setIconSize(QSize(44, 44));
    audioRecordPauseBtn->hide();
    volumeBtn = new QPushButton(this);
    volumeBtn->setGeometry(40, 200, 24, 24);
    volumeBtn->setFlat(true);
    volumeBtn->setCheckable(true);
    volumePV = new ProgressView(this);
    volumePV->setGeometry(70, 202, 120, 20);
    audioGraphView = new GraphView(this);
    // Ends at x 580, leaving the same 40 pixel margin as on the left.
    audioGraphView->setGeometry(156, 142, 424, 44);
}

} // namespace zv
