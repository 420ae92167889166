// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on simulated thermometers, offscreen: a fresh window and
// fresh thermometers per test, timers driven by the test, and a way to wait
// for the device thread.
#pragma once

#include "HID_VarnokDlg.h"
#include "DeviceLibrary.h"
#include "SimulatedHid.h"
#include "temp_dir.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>

namespace hidvarnok::test {

// Runs the event loop until done() holds or 10 s have passed.
inline bool WaitFor(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The file once done(its text) holds, or as it is after 10 s: the metrics
// file is written at most every few seconds, not at each reading.
inline std::string ReadWhen(const std::filesystem::path& file, const std::function<bool(const std::string&)>& done)
{
    std::string text;
    WaitFor([&] {
        text = ReadBytes(file);
        return done(text);
    });
    return text;
}

// The text of the one message box open on `parent`, which is then closed.
inline QString TakeMessage(QWidget* parent)
{
    const auto boxes = parent->findChildren<QMessageBox*>();
    if (boxes.size() != 1) {
        ADD_FAILURE() << boxes.size() << " message boxes open";
        return {};
    }
    const QString text = boxes[0]->text();
    EXPECT_EQ(boxes[0]->windowTitle(), "HID_Varnok");
    boxes[0]->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return text;
}

inline SimulatedHidBackend& Simulator()
{
    return *SimulatedBackend();
}

// Celsius in sixteenths, as the firmware reports it.
inline int Code(double celsius)
{
    return static_cast<int>(celsius * 16);
}

// Plugs in one thermometer per value (ports sim-1.1, sim-1.2, ...), each
// keeping that temperature.
inline void PlugSteady(std::initializer_list<double> celsius)
{
    Simulator().Reset(static_cast<int>(celsius.size()));
    int i = 0;
    for (const double t : celsius)
        Simulator().Change(i++, [t](SimulatedThermometer& s) {
            s.drift = false;
            s.temperatureCode = Code(t);
        });
}

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Simulator().Reset(2);
        for (int i = 0; i < 2; ++i)
            Simulator().Change(i, [](SimulatedThermometer& t) { t.drift = false; });
        // The log folder is there, as a user's is after the first start.
        std::filesystem::create_directories(dir / "logs");
        WriteConfig("[ConfigInfo]\nReadInterval=1\nSaveInterval=1\nSaveFileDirectroy=" + (dir / "logs").string()
                    + "\n");
    }

    void WriteConfig(const std::string& text) { WriteBytes(dir / "Config.ini", text); }

    // Opens the window as the program does and waits until it reads.
    void Open(bool expectReading = true)
    {
        window = std::make_unique<CHidVarnokDlg>(dir / "Config.ini");
        Acq().Timers().SetDeliveryEnabled(false);
        window->show();
        window->OnInitDialog();
        Settle();
        if (expectReading) {
            ASSERT_TRUE(Acq().IsReading());
        }
    }

    CAcquisition& Acq() { return window->Acquisition(); }

    // Waits until no device exchange and no log write is outstanding.
    void Settle() { ASSERT_TRUE(WaitFor([this] { return !Acq().DeviceBusy() && !Acq().LogBusy(); })); }

    void Tick(int id, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            Acq().OnTimer(id);
            Settle();
        }
    }

    // Sets the temperature of a thermometer, then takes one reading.
    void Read(double celsius, int device = 0)
    {
        Simulator().Change(device, [celsius](SimulatedThermometer& t) { t.temperatureCode = Code(celsius); });
        Tick(kReadingTimer);
    }

    template <typename T>
    T* Find(int id)
    {
        return window->findChild<T*>(QString::number(id));
    }

    TempDir dir;
    std::unique_ptr<CHidVarnokDlg> window;
};

}  // namespace hidvarnok::test
