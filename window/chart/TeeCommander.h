// SPDX-License-Identifier: GPL-3.0-or-later
// The tool bar above the chart: zoom, pan, fit all and save as PNG, acting on
// the chart it is bound to through the chart's link.
#pragma once

#include <QPointer>
#include <QToolBar>

class QAction;
class CTChart;

class CTeeCommander : public QToolBar {
  Q_OBJECT

 public:
  explicit CTeeCommander(QWidget* parent = nullptr);

  // Binds the tool bar to the chart that GetChartLink of a CTChart gave;
  // a link that stands for no chart leaves it unbound (its actions disabled).
  void SetChartLink(long link);
  CTChart* Chart() const { return m_chart; }

  // Writes the bound chart to `path` as a PNG file; on failure tells the user
  // in a message box and returns false. The "Save" action asks for the path
  // and then calls this.
  bool SaveChartAs(const QString& path);

  // The actions, also found by their object names.
  QAction* ZoomInAction() const { return m_zoomIn; }      // "zoomIn"
  QAction* ZoomOutAction() const { return m_zoomOut; }    // "zoomOut"
  QAction* ZoomToolAction() const { return m_zoomTool; }  // "zoomTool": dragging zooms
  QAction* PanToolAction() const { return m_panTool; }    // "panTool": dragging pans
  QAction* FitAllAction() const { return m_fitAll; }      // "fitAll"
  QAction* SaveAction() const { return m_save; }          // "save"

 private:
  QAction* AddAction(const QString& name, const QString& text, const QString& tip);
  void UpdateEnabled();
  void OnSave();

  QPointer<CTChart> m_chart;
  QAction* m_zoomIn;
  QAction* m_zoomOut;
  QAction* m_zoomTool;
  QAction* m_panTool;
  QAction* m_fitAll;
  QAction* m_save;
};
