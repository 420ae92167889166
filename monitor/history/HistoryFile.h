// SPDX-License-Identifier: GPL-3.0-or-later
// Where the history store lives, for its writer and its readers alike.
#pragma once

#include <string>

namespace hidvarnok {

class CIniFile;

// The database's file: HistoryFile, else history.sqlite in the service's
// state directory ($STATE_DIRECTORY) or beside the save folder; empty: the
// store is off.
std::string HistoryFile(const CIniFile& ini);

}  // namespace hidvarnok
