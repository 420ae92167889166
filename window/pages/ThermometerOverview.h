// SPDX-License-Identifier: GPL-3.0-or-later
// The overview of every thermometer the engine follows: one row each with
// its colour on the curve, its name, its current value with the unit, its
// state, its own alarm band and its minutes outside over 24 hours, kept up
// to date as readings and alarm events come. Choosing a row (a click, or the
// arrow keys) asks for that thermometer as the device list does; its check
// box (a click, or Space) shows or hides its curve; its context menu asks to
// acknowledge its alarms, to silence it for a while, or to set its band.
#pragma once

#include "OverviewRows.h"

#include <QTreeWidget>

#include <memory>

class QMenu;

class CAcquisition;

class CThermometerOverview : public QTreeWidget
{
    Q_OBJECT

public:
    enum Column { ColumnName, ColumnValue, ColumnState, ColumnBand, ColumnOutside24h };
    // How long the context menu silences a thermometer, in minutes.
    static constexpr int kSilenceMinutes[] = {60, 4 * 60, 24 * 60};

    explicit CThermometerOverview(const CAcquisition& acquisition, QWidget* parent = nullptr);

    // Marks thermometer id as the chosen one, without asking for it.
    void ShowChosen(int id);
    // The row of thermometer id as shown; null while it has none.
    QTreeWidgetItem* RowItem(int id) const;
    // The state its row shows (kept with the row).
    OverviewState StateOf(int id) const;
    // Ticks or unticks the check box of thermometer id, without asking.
    void ShowCurveShown(int id, bool shown);
    // As high as the header and every row.
    QSize sizeHint() const override;
    // The context menu of thermometer id's row, as it opens there.
    std::unique_ptr<QMenu> RowMenu(int id);

signals:
    // The user chose the row of thermometer id.
    void chosen(int id);
    // The user ticked (shown) or unticked the check box of thermometer id.
    void curveShown(int id, bool shown);
    // From a row's context menu: acknowledge thermometer id's firing alarms;
    // silence it for minutes (0: end the silence); set its band.
    void acknowledgeAsked(int id);
    void silenceAsked(int id, int minutes);
    void bandAsked(int id);

private:
    // A row for every thermometer followed, each brought up to date.
    void ShowAll();
    void ShowRow(int id);

    const CAcquisition& m_acq;
    bool m_updating = false;  // a change made here, not by the user
};
