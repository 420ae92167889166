// SPDX-License-Identifier: GPL-3.0-or-later
// The tool bar above the chart: see TeeCommander.h.
#include "TeeCommander.h"

#include <QAction>
#include <QActionGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "TChart.h"

CTeeCommander::CTeeCommander(QWidget* parent) : QToolBar(parent) {
  setMovable(false);
  setFloatable(false);
  setToolButtonStyle(Qt::ToolButtonTextOnly);

  m_zoomIn = AddAction(QStringLiteral("zoomIn"), tr("Zoom in"), tr("Zoom in about the centre"));
  m_zoomOut = AddAction(QStringLiteral("zoomOut"), tr("Zoom out"), tr("Zoom out about the centre"));
  addSeparator();
  m_zoomTool = AddAction(QStringLiteral("zoomTool"), tr("Zoom"),
                         tr("Drag a rectangle to zoom into it; drag up and left to fit all"));
  m_panTool = AddAction(QStringLiteral("panTool"), tr("Pan"), tr("Drag to move the view"));
  auto* tools = new QActionGroup(this);
  for (QAction* a : {m_zoomTool, m_panTool}) {
    a->setCheckable(true);
    tools->addAction(a);
  }
  m_zoomTool->setChecked(true);
  addSeparator();
  m_fitAll = AddAction(QStringLiteral("fitAll"), tr("Fit all"), tr("Show every point"));
  m_save = AddAction(QStringLiteral("save"), tr("Save..."), tr("Save the chart as a PNG image"));

  connect(m_zoomIn, &QAction::triggered, this, [this] { if (m_chart) m_chart->ZoomIn(); });
  connect(m_zoomOut, &QAction::triggered, this, [this] { if (m_chart) m_chart->ZoomOut(); });
  connect(m_zoomTool, &QAction::triggered, this, [this] {
    if (m_chart) m_chart->SetTool(CTChart::Tool::Zoom);
  });
  connect(m_panTool, &QAction::triggered, this, [this] {
    if (m_chart) m_chart->SetTool(CTChart::Tool::Pan);
  });
  connect(m_fitAll, &QAction::triggered, this, [this] { if (m_chart) m_chart->FitAll(); });
  connect(m_save, &QAction::triggered, this, &CTeeCommander::OnSave);
  UpdateEnabled();
}

QAction* CTeeCommander::AddAction(const QString& name, const QString& text, const QString& tip) {
  QAction* a = addAction(text);
  a->setObjectName(name);
  a->setToolTip(tip);
  return a;
}

void CTeeCommander::SetChartLink(long link) {
  if (m_chart) disconnect(m_chart, &QObject::destroyed, this, nullptr);
  m_chart = CTChart::FromChartLink(link);
  if (m_chart) {
    m_chart->SetTool(m_panTool->isChecked() ? CTChart::Tool::Pan : CTChart::Tool::Zoom);
    // A chart that goes away leaves the tool bar unbound.
    connect(m_chart, &QObject::destroyed, this, [this] {
      m_chart = nullptr;
      UpdateEnabled();
    });
  }
  UpdateEnabled();
}

void CTeeCommander::UpdateEnabled() {
  for (QAction* a : actions()) a->setEnabled(!m_chart.isNull());
}

bool CTeeCommander::SaveChartAs(const QString& path) {
  if (m_chart && m_chart->SaveImage(path)) return true;
  QMessageBox::warning(this, QStringLiteral("HID_Varnok"),
                       tr("Could not save the chart as \"%1\".").arg(path));
  return false;
}

void CTeeCommander::OnSave() {
  if (!m_chart) return;
  QString path = QFileDialog::getSaveFileName(this, tr("Save chart"), QStringLiteral("HIDVarnok.png"),
                                              tr("PNG image (*.png)"));
  if (path.isEmpty()) return;
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".png");
  SaveChartAs(path);
}
