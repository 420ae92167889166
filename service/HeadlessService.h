// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor without a window, for machines without a desktop: the same
// engine and outputs as the window, configured by the same "Config.ini",
// following the chosen thermometer or (--all) every one; one line per
// reading on standard output, problems on standard error.
#pragma once

#include "Acquisition.h"
#include "Outputs.h"

#include <QObject>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

class CServiceJournal;

struct ServiceOptions {
    std::filesystem::path config = "Config.ini";
    std::filesystem::path metricsFile;  // --metrics-file: over the key MetricsFile
    bool all = false;                   // every thermometer (--all, or the key ReadAll=1)
    std::string webListen = {};         // --web-listen: over the key WebListen
    bool configNamed = false;           // --config: a missing file is then an error, not the defaults
    std::string journal = {};           // --journal all|changes: over the key JournalReadings
};

class CHeadlessService : public QObject
{
    Q_OBJECT
public:
    CHeadlessService(ServiceOptions options, std::FILE* out, std::FILE* err, QObject* parent = nullptr);
    ~CHeadlessService() override;

    // Reads the configuration and starts the outputs and the cycle. False,
    // with the reason, when the service cannot run as configured (a
    // settings file that is refused, names that would meet). An output
    // whose settings cannot be used (a password file others may read) stays
    // off, and standard error says why, naming the key.
    bool Start(std::string& error);

    // At the end: tries once more to write every thermometer's log rows
    // that wait, waiting at most `wait` for the disks, and stops the
    // outputs. Rows that are still not written go to standard error as CSV
    // lines, after a line that says how many and why; so does what an
    // output could not finish. The exit code: 0, or 1 when rows were lost.
    int Finish(std::chrono::milliseconds wait = hidvarnok::CLogWriter::kEndWait);

    CAcquisition& Acquisition() { return m_acq; }
    hidvarnok::COutputs& Outputs() { return m_outputs; }
    // The port the web view is served on; 0: none.
    std::uint16_t WebPort() const;

private:
    // Where acknowledgements and silences are kept over a restart.
    std::filesystem::path AlarmStateDirectory() const;
    ServiceOptions m_options;
    std::FILE* m_err;
    CAcquisition m_acq;
    hidvarnok::COutputs m_outputs;
    CServiceJournal* m_journal;  // owned by m_outputs
};

// hid-varnok --headless / --once: parses the options and runs; the exit code.
int RunService(int argc, char** argv);
