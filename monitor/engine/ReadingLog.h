// SPDX-License-Identifier: GPL-3.0-or-later
// The reading log: CSV files named after the local time at which each was
// begun ("2010Y1m7d6H5M3S.csv"), holding "NO,DateTime,Temp" and one numbered
// row per save, with CR LF line ends.
#pragma once

#include "SettingsTable.h"

#include <ctime>
#include <deque>
#include <string>

namespace hidvarnok {

// Local time as "%Y-%m-%d %H:%M:%S", the time stamp of rows, lists and reports.
std::string TimeStampText(std::time_t when);

// Rows that wait to be written, in the order they were saved, each with the
// name of its file.
class CLogRows
{
public:
    static constexpr int kMaxRows = 100000;

    // The rows of one file, one after another, as the text that goes into it.
    struct Batch {
        std::string file;
        std::string text;
        int count = 0;
    };

    // Adds a row (its text with the line end) at the end. When kMaxRows
    // rows wait already, the row is dropped instead, and counted.
    void Add(const std::string& file, const std::string& row);
    // The first rows, as long as they go into the same file.
    const Batch& Front() const { return m_batches.front(); }
    // The first count rows were written.
    void RemoveFront(int count);
    // Writes the rows into dir, in order; false at the first batch that
    // cannot be written, which keeps its rows and those behind them.
    bool Write(const std::string& dir, std::string* error);

    bool Empty() const { return m_batches.empty(); }
    int Count() const { return m_count; }
    const std::deque<Batch>& Batches() const { return m_batches; }
    // Rows dropped since the last ClearDropped.
    long long Dropped() const { return m_dropped; }
    void ClearDropped() { m_dropped = 0; }
    // error, with " (n rows dropped)" while rows were dropped.
    std::string WithDropped(std::string error) const;

private:
    std::deque<Batch> m_batches;
    int m_count = 0;
    long long m_dropped = 0;
};

// Appends a batch to its file in dir, creating the directory with all missing
// levels and giving a new file the header first. A batch goes in whole or not
// at all: a failed write is taken back, so no part of a row stays behind.
// The file is opened and closed again, so nothing stays open between saves.
// The error names the operation and the reason ("open /x/y.csv: Permission denied").
// A file that ends in a NUL byte (a power cut while it grew left zeros where
// rows were) is never appended to: the rows go into the next file of the same
// begin time plus one second, plus two, ..., that is free or healthy.
// written: the path the rows went into, for SyncLogFile.
bool WriteLogBatch(const std::string& dir, const CLogRows::Batch& batch, std::string* error,
                   std::string* written = nullptr);

// Puts a log file's rows on the disk (fdatasync), and its folder's entry
// with them, so a power cut loses at most the rows since the last call.
bool SyncLogFile(const std::string& path, std::string* error);

class CReadingLog
{
public:
    // Directory of the log files. A save appends "/" when it does not end in
    // one, and the member keeps it.
    std::string m_saveDir;
    std::string m_saveFile;  // name (without directory) of the current file; empty before the first save
    int m_saveRow = 0;       // number of the last row of the current file
    int m_saveItems = DefaultNumber("SaveItems");  // a file takes rows 1 to m_saveItems + 1

    CReadingLog();

    // Numbers the next row and gives its text, without writing anything:
    // the next row number, the local time of now, the temperature with two
    // decimals and " C" or " F". The first save, and the save after row
    // m_saveItems + 1, begins a new file named after now (m_saveFile).
    std::string NextRow(double temperature, bool celsius, std::time_t now);

    // Appends one row (NextRow) and writes it on the calling thread. A
    // file that does not exist yet gets the header first. The directory is
    // created with all missing levels. Each row is written with one write and
    // the file is closed again.
    //
    // A row that cannot be written keeps its number, time and file name and
    // waits in memory; every later save writes the waiting rows first, in
    // order, so the file ends up as if nothing had failed. The result is
    // false, with the operation and the reason in error
    // ("open /x/y.csv: Permission denied"), while any row is still waiting.
    // At most kMaxWaitingRows rows wait; rows beyond that are dropped, which
    // the error then says, and their numbers stay unused.
    //
    // The programs write each thermometer's log on a thread of its own
    // instead (CLogWriter), into the save directory or, following every
    // thermometer, into the thermometer's folder under it.
    bool SaveReading(double temperature, bool celsius, std::time_t now,
                     std::string* error = nullptr);

    // The name of a file begun at the local time when: "%dY%dm%dd%dH%dM%dS.csv".
    static std::string MakeLogFileName(std::time_t when);

    // Rows that could not be written yet.
    int WaitingRows() const { return m_waiting.Count(); }

    static constexpr int kMaxWaitingRows = CLogRows::kMaxRows;

private:
    CLogRows m_waiting;
};

}  // namespace hidvarnok
