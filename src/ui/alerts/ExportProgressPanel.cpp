#include "ui/alerts/ExportProgressPanel.h"

#include <QPainter>
#include <QProgressBar>

#include "ui/alerts/ProgressTitle.h"
#include "ui/base/KitPalette.h"
#include "ui/base/PlainLabel.h"
#include "ui/base/TextMeasurer.h"

#include <cmath>

namespace zv {

ExportProgressPanel *ExportProgressPanel::panel() { return new ExportProgressPanel; }

ExportProgressPanel::ExportProgressPanel() : QWidget(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setFixedSize(360, 92);
    m_titleLbl = new kit::PlainLabel(this);
    m_titleLbl->setFont(kit::kitFont(14));
    m_titleLbl->setGeometry(20, 16, width() - 40, 24);
    QPalette palette = m_titleLbl->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_titleLbl->setPalette(palette);

    m_progressIndicator = new QProgressBar(this);
    m_progressIndicator->setGeometry(20, 52, width() - 40, 8);
    m_progressIndicator->setTextVisible(false);
    m_progressIndicator->setRange(0, kBarSteps);
    m_progressIndicator->setStyleSheet(
        QStringLiteral("QProgressBar { background-color: rgba(255, 255, 255, 51); border: none; border-radius: 4px; }"
                       "QProgressBar::chunk { background-color: %1; border-radius: 4px; }")
            .arg(kit::kitColor(kit::kKitAccent).name()));
    setProgress(0);
    m_progressIndicator->setValue(0);
}

void ExportProgressPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kit::kitColor(kit::kKitPanelBackground));
}

void ExportProgressPanel::setTitleString(const QString &title)
{
    m_titleString = title;
    showTitle();
}

void ExportProgressPanel::setProgress(float progress)
{
    m_progress = kit::clampProgress(progress);
    m_progressIndicator->setValue(int(std::lround(double(m_progress) * kBarSteps)));
    showTitle();
}

void ExportProgressPanel::showTitle() { m_titleLbl->setText(kit::progressTitle(m_titleString, m_progress)); }

} // namespace zv
