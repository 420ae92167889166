// SPDX-License-Identifier: GPL-3.0-or-later
// See DeviceWorker.h.
#include "DeviceWorker.h"

CDeviceWorker::CDeviceWorker() : m_context(std::make_unique<QObject>())
{
    m_thread.setObjectName("device");
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

CDeviceWorker::~CDeviceWorker()
{
    m_thread.quit();
    m_thread.wait();
}
