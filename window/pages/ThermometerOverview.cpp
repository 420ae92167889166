// SPDX-License-Identifier: GPL-3.0-or-later
// The overview of the thermometers: see ThermometerOverview.h.
#include "ThermometerOverview.h"

#include "Acquisition.h"
#include "SeriesPalette.h"

#include <QHeaderView>
#include <QMenu>
#include <QPixmap>

namespace {

// Shows each thermometer as a row and turns clicks, key presses and menu choices on it into
// signals. The constructor connects the acquisition's signals to ShowAll, which adds missing rows
// and refreshes every one, or to ShowRow, which rewrites one row; it then fills the table once
// itself. A row's position is its thermometer's id, and RowItem depends on that, so rows must stay
// unsorted and none may be removed. While code changes the items, m_updating is set, which keeps
// the selection and check box handlers from reporting those changes as the user's.
QColor StateColour(OverviewState state)
{
    switch (state) {
    case OverviewState::Lost:
    case OverviewState::OutsideBand:
        return QColor(176, 0, 0);
    case OverviewState::NoReading:
        return QColor(150, 90, 0);
    case OverviewState::Reading:
        break;
    }
    // An invalid colour means the default text colour; ShowRow tests for it with isValid.
    return {};
}

QIcon Swatch(int id)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(hidvarnok::chart::SeriesColour(id));
    return QIcon(pixmap);
}

}  // namespace

CThermometerOverview::CThermometerOverview(const CAcquisition& acquisition, QWidget* parent)
    : QTreeWidget(parent), m_acq(acquisition)
{
    setObjectName(QStringLiteral("overview"));
    setAccessibleName(tr("Thermometers"));
    setHeaderLabels({tr("Thermometer"), tr("Value"), tr("State"), tr("Alarm band"), tr("Outside in 24 h")});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
    header()->setStretchLastSection(true);
    header()->setSectionResizeMode(ColumnName, QHeaderView::Interactive);
    header()->setSectionResizeMode(ColumnValue, QHeaderView::ResizeToContents);
    header()->setSectionResizeMode(ColumnState, QHeaderView::ResizeToContents);
    header()->setSectionResizeMode(ColumnBand, QHeaderView::ResizeToContents);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QTreeWidgetItem* item = itemAt(at);
        if (!item)
            return;
        // The menu lives until exec returns, so a chosen action has emitted its signal before the
        // menu is destroyed.
        const std::unique_ptr<QMenu> menu = RowMenu(item->data(ColumnName, Qt::UserRole).toInt());
        // The position arrives in viewport coordinates, which exclude the header, so the viewport
        // has to map it.
        menu->exec(viewport()->mapToGlobal(at));
    });
    // Going through the rows with the keyboard, or clicking one, chooses it.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // The item is null when no row is current any more.
        if (item && !m_updating)
            emit chosen(item->data(ColumnName, Qt::UserRole).toInt());
    });
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        // itemChanged also fires for texts, icons, fonts and colours, hence the test of both
        // column and flag.
        if (column == ColumnName && !m_updating)
            emit curveShown(item->data(ColumnName, Qt::UserRole).toInt(), item->checkState(ColumnName) == Qt::Checked);
    });
    connect(&m_acq, &CAcquisition::thermometerFound, this, &CThermometerOverview::ShowAll);
    connect(&m_acq, &CAcquisition::thermometerLost, this, &CThermometerOverview::ShowRow);
    connect(&m_acq, &CAcquisition::statisticsChanged, this, &CThermometerOverview::ShowRow);
    connect(&m_acq, &CAcquisition::readingStaleChanged, this, [this](int id) { ShowRow(id); });
    connect(&m_acq, &CAcquisition::figuresChanged, this, &CThermometerOverview::ShowAll);
    connect(&m_acq, &CAcquisition::alarmEvent, this, [this](const hidvarnok::AlarmEvent& event) { ShowRow(event.id); });
    // Covers thermometers already known before the connections were made.
    ShowAll();
}

QTreeWidgetItem* CThermometerOverview::RowItem(int id) const
{
    return id >= 0 && id < topLevelItemCount() ? topLevelItem(id) : nullptr;
}

OverviewState CThermometerOverview::StateOf(int id) const
{
    const QTreeWidgetItem* item = RowItem(id);
    return item ? static_cast<OverviewState>(item->data(ColumnState, Qt::UserRole).toInt()) : OverviewState::NoReading;
}

void CThermometerOverview::ShowAll()
{
    // Thermometer ids run from 0 in the order first seen, as the rows do.
    for (const auto& t : m_acq.Thermometers()) {
        // A new row goes to the end, so ids must arrive without gaps: with two rows present, id 2
        // lands at index 2, where RowItem looks for it.
        if (!RowItem(t->Id())) {
            m_updating = true;
            auto* item = new QTreeWidgetItem(this);
            item->setData(ColumnName, Qt::UserRole, t->Id());
            item->setIcon(ColumnName, Swatch(t->Id()));
            item->setCheckState(ColumnName, Qt::Checked);
            // Cleared before ShowRow runs, because the flag is a plain bool and ShowRow sets and
            // clears it too; such blocks cannot nest.
            m_updating = false;
            // The size hint grows with the row count, so the layout has to ask for it again.
            updateGeometry();
        }
        ShowRow(t->Id());
    }
    // Comes after the loop, since ShowChosen does nothing for an id without a row.
    if (const CThermometer* chosen = m_acq.Chosen())
        ShowChosen(chosen->Id());
    // This column is Interactive and does not follow its contents by itself, unlike the three
    // after it.
    resizeColumnToContents(ColumnName);
}

QSize CThermometerOverview::sizeHint() const
{
    // An empty table still reserves one row, its height taken from the font.
    const int rows = std::max(1, topLevelItemCount());
    const int row = topLevelItemCount() > 0 ? rowHeight(indexFromItem(topLevelItem(0))) : 0;
    // With three rows of 20 pixels and a font 14 high, the larger of 20 and 18 counts, giving 60
    // below the header.
    const int height = header()->sizeHint().height() + rows * std::max(row, fontMetrics().height() + 4);
    return {QTreeWidget::sizeHint().width(), height + 2 * frameWidth()};
}

void CThermometerOverview::ShowCurveShown(int id, bool shown)
{
    QTreeWidgetItem* item = RowItem(id);
    if (!item)
        return;
    m_updating = true;
    item->setCheckState(ColumnName, shown ? Qt::Checked : Qt::Unchecked);
    m_updating = false;
}

void CThermometerOverview::ShowRow(int id)
{
    const CThermometer* t = m_acq.Thermometer(id);
    QTreeWidgetItem* item = RowItem(id);
    if (!t || !item)
        return;
    // Texts and colours change here, not the check box.
    m_updating = true;
    const OverviewRow row = COverviewStates::Row(t->Name(), FactsOf(*t), m_acq.Settings().unitCelsius);
    item->setText(ColumnName, row.name);
    item->setText(ColumnValue, row.value);
    item->setTextAlignment(ColumnValue, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(ColumnState, row.stateText);
    // Stored as a number beside the text for StateOf to read back.
    item->setData(ColumnState, Qt::UserRole, static_cast<int>(row.state));
    // The empty brush removes an earlier warning colour once the state is normal again.
    item->setForeground(ColumnState, StateColour(row.state).isValid() ? QBrush(StateColour(row.state)) : QBrush());
    item->setToolTip(ColumnName, QString::fromStdString(t->Location()));
    item->setToolTip(ColumnState, row.stateText);
    item->setText(ColumnBand, row.band);
    item->setText(ColumnOutside24h, row.outside24h);
    item->setTextAlignment(ColumnOutside24h, Qt::AlignRight | Qt::AlignVCenter);
    m_updating = false;
}

std::unique_ptr<QMenu> CThermometerOverview::RowMenu(int id)
{
    auto menu = std::make_unique<QMenu>();  // owned by the caller alone
    const CThermometer* t = m_acq.Thermometer(id);
    // An unknown id gives an empty menu, not a null pointer.
    if (!t)
        return menu;
    const hidvarnok::CAlarmTracker& alarms = t->Alarms();
    bool unacknowledged = false;
    // One firing condition that nobody has acknowledged is enough to enable the entry.
    for (const hidvarnok::AlarmEventKind condition : hidvarnok::kAlarmConditions)
        unacknowledged = unacknowledged || (alarms.Firing(condition) && alarms.AcknowledgedBy(condition).empty());
    QAction* acknowledge = menu->addAction(tr("Acknowledge the alarm"), this, [this, id] { emit acknowledgeAsked(id); });
    acknowledge->setEnabled(unacknowledged);
    menu->addSeparator();
    for (const int minutes : kSilenceMinutes)
        menu->addAction(tr("Silence for %n hour(s)", nullptr, minutes / 60), this,
                        [this, id, minutes] { emit silenceAsked(id, minutes); });
    QAction* end = menu->addAction(tr("End the silence"), this, [this, id] { emit silenceAsked(id, 0); });
    end->setEnabled(alarms.SilencedUntil() != 0);
    menu->addSeparator();
    menu->addAction(tr("Alarm band..."), this, [this, id] { emit bandAsked(id); });
    return menu;
}

void CThermometerOverview::ShowChosen(int id)
{
    QTreeWidgetItem* item = RowItem(id);
    if (!item)
        return;
    m_updating = true;
    // Without the flag, this would emit chosen as if the user had picked the row.
    setCurrentItem(item);
    // Visits every row so that the previously chosen one loses its bold type.
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QFont font = topLevelItem(i)->font(ColumnName);
        font.setBold(topLevelItem(i) == item);
        topLevelItem(i)->setFont(ColumnName, font);
    }
    m_updating = false;
}
