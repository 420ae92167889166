// SPDX-License-Identifier: GPL-3.0-or-later
// The page's acknowledgements and silences, handed to the engine: taken on
// a server thread, done on the engine's own, later. The server never waits
// for the engine (which may be stopping the server meanwhile); the page
// sees what came of it in its next poll.
#pragma once

#include "WebServer.h"

#include <memory>

class CAcquisition;

namespace hidvarnok {

// Lives no longer than engine; true for every request taken.
std::shared_ptr<IWebAlarmActions> EngineAlarmActions(CAcquisition& engine);

}  // namespace hidvarnok
