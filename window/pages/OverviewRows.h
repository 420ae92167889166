// What the overview says of each thermometer, apart from any widget: its
// name, its current value with the unit and its state. The band state comes
// from the engine's alarm events, the rest from the thermometer's own figures,
// so the overview says what the notifications, the reports and the web view say.
#pragma once

#include "AlarmEvents.h"

#include <QCoreApplication>
#include <QString>

#include <map>
#include <optional>

class CThermometer;

enum class OverviewState { Reading, NoReading, Lost, OutsideBand };

// A thermometer's figures that decide its row.
struct OverviewFacts {
    bool present = false;
    std::optional<double> value;  // the current value in the display unit, when it is one
    qint64 lastReading = 0;       // when the last valid reading came; 0: none since found
};

struct OverviewRow {
    QString name;
    QString value;  // "21.50 C"; empty without a current value
    OverviewState state = OverviewState::Reading;
    QString stateText;
};

OverviewFacts FactsOf(const CThermometer& thermometer);

// The band state of every thermometer, as its band events left it.
class COverviewStates
{
    Q_DECLARE_TR_FUNCTIONS(COverviewStates)

public:
    void TakeEvent(const hidvarnok::AlarmEvent& event);
    // The row of thermometer id. A lost thermometer is lost, one without a
    // current value gives no reading, a current value outside the band says
    // on which side.
    OverviewRow Row(int id, const QString& name, const OverviewFacts& facts, bool celsius) const;

private:
    struct Band {
        bool outside = false;
        bool above = false;
    };
    std::map<int, Band> m_bands;  // by thermometer id: its last band event
};
