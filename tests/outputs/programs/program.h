// SPDX-License-Identifier: GPL-3.0-or-later
// One of the two programs, the window or the service, on a Config.ini, with
// its timers in the test's hands: what the tests that run once in each
// program share.
#pragma once

#include "HID_VarnokDlg.h"
#include "HeadlessService.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace hidvarnok::test {

enum class Program { Window, Service };

// One of the two programs on the fixture's Config.ini, its timers in the test's hands.
class CProgram
{
public:
    CProgram(Program program, const std::filesystem::path& config)
    {
        if (program == Program::Window) {
            m_window = std::make_unique<CHidVarnokDlg>(config);
            m_window->Acquisition().Timers().SetDeliveryEnabled(false);
            m_window->show();
            m_window->OnInitDialog();
        } else {
            ServiceOptions options;
            options.config = config;
            m_service = std::make_unique<CHeadlessService>(options, m_out, m_err);
            std::string error;
            m_started = m_service->Start(error);
            EXPECT_TRUE(m_started) << error;
            m_service->Acquisition().Timers().SetDeliveryEnabled(false);
        }
    }
    ~CProgram()
    {
        m_window.reset();
        m_service.reset();
        std::fclose(m_out);
        std::fclose(m_err);
    }

    CAcquisition& Engine() { return m_window ? m_window->Acquisition() : m_service->Acquisition(); }
    std::uint16_t WebPort() const { return m_window ? m_window->WebPort() : m_service->WebPort(); }
    CHidVarnokDlg* Window() { return m_window.get(); }  // null: the service
    COutputs& Outputs() { return m_window ? m_window->Outputs() : m_service->Outputs(); }
    // The program's own end: the last rows written, the alarm state kept.
    int Finish() { return m_window ? m_window->Finish() : m_service->Finish(); }

private:
    std::FILE* m_out = std::tmpfile();
    std::FILE* m_err = std::tmpfile();
    bool m_started = false;
    std::unique_ptr<CHidVarnokDlg> m_window;
    std::unique_ptr<CHeadlessService> m_service;
};

inline const char* ProgramName(Program program)
{
    return program == Program::Window ? "Window" : "Service";
}

}  // namespace hidvarnok::test
