// SPDX-License-Identifier: GPL-3.0-or-later
// Readings on an MQTT broker (keys Mqtt*), each thermometer under the name
// its outputs use, with Home Assistant discovery; see MqttPublisher.h.
#pragma once

#include "Output.h"

#include <memory>
#include <string>

namespace hidvarnok {

std::unique_ptr<COutput> StartMqtt(const OutputContext& context, std::string& error);

}  // namespace hidvarnok
