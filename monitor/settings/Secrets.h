// SPDX-License-Identifier: GPL-3.0-or-later
// Secrets the settings name but never hold: passwords and tokens, read from a
// file only its owner may read, or else from a systemd credential.
#pragma once

#include <string>

// A password or token: from passwordFile (named by the key `key`, which
// error texts name), or else from the systemd credential `credential`.
bool ReadPrivatePassword(const std::string& key, const std::string& passwordFile, const std::string& credential,
                         std::string& password, std::string& error);
