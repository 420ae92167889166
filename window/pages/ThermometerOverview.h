// The overview of every thermometer the engine follows: one row each with
// its colour on the curve, its name, its current value with the unit and its
// state, kept up to date as readings and alarm events come. Choosing a row
// (a click, or the arrow keys) asks for that thermometer as the device list
// does; its check box (a click, or Space) shows or hides its curve.
#pragma once

#include "OverviewRows.h"

#include <QTreeWidget>

class CAcquisition;

class CThermometerOverview : public QTreeWidget
{
    Q_OBJECT

public:
    enum Column { ColumnName, ColumnValue, ColumnState };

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

signals:
    // The user chose the row of thermometer id.
    void chosen(int id);
    // The user ticked (shown) or unticked the check box of thermometer id.
    void curveShown(int id, bool shown);

private:
    // A row for every thermometer followed, each brought up to date.
    void ShowAll();
    void ShowRow(int id);

    const CAcquisition& m_acq;
    COverviewStates m_states;
    bool m_updating = false;  // a change made here, not by the user
};
