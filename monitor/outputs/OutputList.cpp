// SPDX-License-Identifier: GPL-3.0-or-later
// The outputs the programs start, in order. A new output adds its line here.
#include "Outputs.h"

#include "AlertOutput.h"
#include "EmailOutput.h"
#include "HeartbeatOutput.h"
#include "HistoryOutput.h"
#include "MetricsFileOutput.h"
#include "MqttOutput.h"
#include "WebView.h"

namespace hidvarnok {

const std::vector<OutputEntry>& OutputList()
{
    static const std::vector<OutputEntry> list = {
        {"email", "E-mail", &StartEmailReports, "null", "CEmailReport", kEmailTexts},
        {"mqtt", "MQTT", &StartMqtt, R"({"state":"off","text":""})"},
        {"metrics", "Metrics", &StartMetricsFile},
        {"alerts", "Push alerts", &StartAlertOutput},
        {"history", "History", &StartHistory},
        {"heartbeat", "Heartbeat", &StartHeartbeat},
        // Last: it shows the others' statuses from its first snapshot on.
        {"web", "Web view", &StartWebView},
    };
    return list;
}

}  // namespace hidvarnok
