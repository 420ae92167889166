// SPDX-License-Identifier: GPL-3.0-or-later
// What the overview says of each thermometer, apart from any widget: its
// name, its current value with the unit, its own alarm band, its state
// (since when, acknowledged by whom, silenced until when) and its minutes
// outside the band over the last 24 hours. The alarm state comes from the
// thermometer's alarm tracker, the one place that keeps it, so the overview
// says what the notifications, the reports and the web view say.
#pragma once

#include "AlarmEvents.h"

#include <QCoreApplication>
#include <QString>

#include <optional>

class CThermometer;

enum class OverviewState { Reading, NoReading, Lost, OutsideBand };

// A thermometer's figures that decide its row.
struct OverviewFacts {
    bool present = false;
    std::optional<double> value;  // the current value in the display unit, when it is one
    qint64 lastReading = 0;       // when the last valid reading came; 0: none since found
    hidvarnok::BandCelsius band;  // its own alarm band
    bool outside = false;         // its band alarm fires
    bool above = false;
    qint64 outsideSince = 0;
    bool outsideTooLong = false;  // its rule of minutes over 24 hours fires
    QString acknowledgedBy;       // of a firing alarm; empty: nobody
    qint64 silencedUntil = 0;     // 0: not silenced
    int minutesOutside24h = 0;
};

struct OverviewRow {
    QString name;
    QString value;  // "21.50 C"; empty without a current value
    QString band;   // "2.00 to 8.00 C"
    OverviewState state = OverviewState::Reading;
    QString stateText;
    QString outside24h;  // "12 min"
};

OverviewFacts FactsOf(const CThermometer& thermometer);

class COverviewStates
{
    Q_DECLARE_TR_FUNCTIONS(COverviewStates)

public:
    // The row of a thermometer. A lost thermometer is lost, one without a
    // current value gives no reading, one whose band alarm fires says on
    // which side and since when.
    static OverviewRow Row(const QString& name, const OverviewFacts& facts, bool celsius);
};
