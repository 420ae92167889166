// SPDX-License-Identifier: GPL-3.0-or-later
// See HistoryFile.h.
#include "HistoryFile.h"

#include "Config.h"
#include "SettingsTable.h"

#include <cstdlib>
#include <filesystem>

namespace hidvarnok {

// Works out the default path first, from the service's state directory or else the save folder,
// and hands it to SettingText beside the HistoryFile key.
std::string HistoryFile(const CIniFile& ini)
{
    std::filesystem::path folder;
    if (const char* state = std::getenv("STATE_DIRECTORY"); state && *state)
        folder = state;
    else {
        std::filesystem::path save = std::filesystem::path(SettingText(ini, "SaveFileDirectroy", DefaultSaveDirectory()))
                                         .lexically_normal();
        // With a trailing slash parent_path() drops only the slash, so it takes a second call to
        // reach the folder above.
        if (!save.has_filename())
            save = save.parent_path();  // "…/Temperature/"
        folder = save.parent_path();
    }
    return SettingText(ini, "HistoryFile", (folder / "history.sqlite").string());
}

}  // namespace hidvarnok
