// SPDX-License-Identifier: GPL-3.0-or-later
// The "Setting" page in the main window on two simulated thermometers: what
// it shows before and after a detection, the calibration write with the bytes
// the thermometer receives and the reading timer around it, the unit switch,
// the interval lists, the save items, the folder chooser and the settings
// file.
#include "window_fixture.h"

#include "SettingPage.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include <cstdlib>
#include <optional>
#include <utility>

using namespace hidvarnok;
using namespace hidvarnok::test;

namespace {

// Notes whether readings run at each moment a child (a message box) is
// added to the watched widget.
class ReadingAtMessage : public QObject
{
public:
    ReadingAtMessage(QObject* watched, CAcquisition& acq) : m_acq(acq) { watched->installEventFilter(this); }
    std::vector<bool> seen;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded)
            seen.push_back(m_acq.IsReading());
        return false;
    }

private:
    CAcquisition& m_acq;
};

class SettingPageTest : public WindowTest
{
protected:
    // Two simulated thermometers whose 500 ms wait is skipped.
    static void SetUpTestSuite()
    {
        setenv("HIDVARNOK_SIMULATE", "2", 1);
        SetSleepFunction([](int) {});
    }

    CSettingPage* Page() { return window->SettingPage(); }

    template <typename T>
    T* Control(int id)
    {
        T* control = Page()->findChild<T*>(QString::number(id));
        EXPECT_NE(control, nullptr) << "control " << id;
        return control;
    }
    QRadioButton* Centigrade() { return Control<QRadioButton>(CSettingPage::IDC_CENTIGRADE); }
    QRadioButton* Fahrenheit() { return Control<QRadioButton>(CSettingPage::IDC_FAHRENHEIT); }
    QLineEdit* CalibrationBox() { return Control<QLineEdit>(CSettingPage::IDC_CALIBRATION); }
    QLineEdit* SaveDirBox() { return Control<QLineEdit>(CSettingPage::IDC_SAVE_DIR); }
    QComboBox* SaveItems() { return Control<QComboBox>(CSettingPage::IDC_SAVE_ITEMS); }
    QComboBox* SaveInterval() { return Control<QComboBox>(CSettingPage::IDC_SAVE_INTERVAL); }
    QComboBox* ReadInterval() { return Control<QComboBox>(CSettingPage::IDC_READ_INTERVAL); }

    // The user's pick from a list.
    static void Choose(QComboBox* list, int index)
    {
        list->setCurrentIndex(index);
        emit list->activated(index);
    }

    // Replaces the whole text of the save-items box as an edit of the user's.
    void TypeSaveItems(const QString& text)
    {
        QLineEdit* edit = SaveItems()->lineEdit();
        edit->selectAll();
        if (text.isEmpty())
            edit->del();
        else
            edit->insert(text);
    }

    // Enters an offset and presses "OK", answers the question that shows
    // the old and the new offset (when one is asked); waits for the exchange.
    // The question's text, empty when none was asked.
    QString WriteCalibration(const QString& entry, QMessageBox::StandardButton answer = QMessageBox::Yes)
    {
        CalibrationBox()->setText(entry);
        Control<QPushButton>(CSettingPage::IDC_CALIBRATION_OK)->click();
        const QString question = Answer(answer);
        Settle();
        return question;
    }

    // Presses answer in the open question, if there is one; its text.
    QString Answer(QMessageBox::StandardButton answer)
    {
        for (QMessageBox* box : window->findChildren<QMessageBox*>()) {
            if (!box->button(QMessageBox::Yes))
                continue;
            const QString text = box->text();
            box->button(answer)->click();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return text;
        }
        return {};
    }

    // The text of the one open message box, which is then closed.
    QString TakeMessage() { return ::TakeMessage(window.get()); }

    // The 'W' commands the first thermometer has received.
    static std::vector<std::vector<uint8_t>> Writes()
    {
        std::vector<std::vector<uint8_t>> writes;
        for (const auto& command : Simulator().Snapshot(0).commands)
            if (command.at(0) == 'W')
                writes.push_back(command);
        return writes;
    }

    QRadioButton* StopButton() { return window->findChild<QRadioButton*>(QString::number(CHidVarnokDlg::IDC_STOP)); }
    QString MaxText() { return window->findChild<QLabel*>(QString::number(CHidVarnokDlg::IDC_MAX))->text(); }
};

TEST_F(SettingPageTest, ControlsAndLists)
{
    Open();
    struct Labelled {
        int id;
        const char* text;
    };
    for (const Labelled& c : {Labelled{CSettingPage::IDC_UNIT_GROUP, "Unit"},
                              Labelled{CSettingPage::IDC_SAVE_GROUP, "Save File"},
                              Labelled{CSettingPage::IDC_READ_GROUP, "Reading interval"}})
        EXPECT_EQ(Control<QGroupBox>(c.id)->title(), c.text);
    for (const Labelled& c : {Labelled{CSettingPage::IDC_CENTIGRADE, "Centigrade"},
                              Labelled{CSettingPage::IDC_FAHRENHEIT, "Fahreheit"},
                              Labelled{CSettingPage::IDC_CALIBRATION_OK, "OK"},
                              Labelled{CSettingPage::IDC_BROWSE, "Browse.."}})
        EXPECT_EQ(Control<QAbstractButton>(c.id)->text(), c.text);
    for (const Labelled& c : {Labelled{CSettingPage::IDC_SAVE_DIR_LABEL, "Save Directry"},
                              Labelled{CSettingPage::IDC_SAVE_ITEMS_LABEL, "Save Items"},
                              Labelled{CSettingPage::IDC_SAVE_INTERVAL_LABEL, "Save Interval"}})
        EXPECT_EQ(Control<QLabel>(c.id)->text(), c.text);
    EXPECT_TRUE(SaveDirBox()->isReadOnly());

    for (QComboBox* list : {ReadInterval(), SaveInterval()}) {
        ASSERT_EQ(list->count(), 3600);
        EXPECT_EQ(list->itemText(0), "1");
        EXPECT_EQ(list->itemText(59), "60");
        EXPECT_EQ(list->itemText(3599), "3600");
    }
    QStringList items;
    for (int i = 0; i < SaveItems()->count(); ++i)
        items << SaveItems()->itemText(i);
    EXPECT_EQ(items, QStringList({"1000", "5000", "10000", "20000", "50000"}));
}

TEST_F(SettingPageTest, ShowsNothingBeforeAThermometerIsFound)
{
    Simulator().Reset(0);
    Open(false);
    EXPECT_FALSE(Centigrade()->isChecked());
    EXPECT_FALSE(Fahrenheit()->isChecked());
    EXPECT_EQ(CalibrationBox()->text(), "");
    EXPECT_EQ(SaveDirBox()->text(), "");
    EXPECT_EQ(SaveItems()->currentText(), "");
    EXPECT_EQ(SaveInterval()->currentIndex(), -1);
    EXPECT_EQ(ReadInterval()->currentIndex(), -1);
}

TEST_F(SettingPageTest, ALongSaveFolderShowsItsStartAndEndAndWholeInTheToolTip)
{
    const std::string path = "/srv/measurements/building-a/second-floor/server-room/thermometers/logs/";
    WriteConfig("[ConfigInfo]\nReadInterval=1\nSaveFileDirectroy=" + path + "\n");
    Open();
    const QString shown = SaveDirBox()->text();
    EXPECT_TRUE(shown.startsWith("/srv/")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("logs/")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(SaveDirBox()->fontMetrics().horizontalAdvance(shown), SaveDirBox()->width());
    EXPECT_EQ(SaveDirBox()->toolTip().toStdString(), path);
    EXPECT_EQ(Acq().Settings().saveDir, path);
}

TEST_F(SettingPageTest, ShowsTheSettingsAfterEveryDetection)
{
    Simulator().Change(0, [](SimulatedThermometer& t) { t.record = {0, 'X', 18, 5, 18, 5}; });
    WriteConfig("[ConfigInfo]\nUnit=F\nReadInterval=60\nSaveInterval=7\nSaveItems=20000\n"
                "SaveFileDirectroy=/var/log/thermo/\n");
    Open();
    EXPECT_EQ(CalibrationBox()->text(), "-1.5");
    EXPECT_TRUE(Fahrenheit()->isChecked());
    EXPECT_FALSE(Centigrade()->isChecked());
    EXPECT_FALSE(Acq().Settings().unitCelsius);
    EXPECT_EQ(ReadInterval()->currentText(), "60");
    EXPECT_EQ(SaveInterval()->currentText(), "7");
    EXPECT_EQ(SaveItems()->currentText(), "20000");
    EXPECT_EQ(SaveDirBox()->text(), "/var/log/thermo/");

    // Changes made since stay; an offset typed but not written gives way to
    // the thermometer's.
    Choose(ReadInterval(), 0);
    CalibrationBox()->setText("9");
    for (int i = 0; i < 2; ++i)
        Simulator().Change(i, [](SimulatedThermometer& t) { t.present = false; });
    Tick(kReadingTimer, 2);
    ASSERT_TRUE(Acq().NoDevice());
    for (int i = 0; i < 2; ++i)
        Simulator().Change(i, [](SimulatedThermometer& t) { t.present = true; });
    Tick(kDetectionTimer);
    Settle();
    EXPECT_EQ(ReadInterval()->currentText(), "1");
    EXPECT_EQ(CalibrationBox()->text(), "-1.5");
    EXPECT_TRUE(Fahrenheit()->isChecked());
}

// --- calibration -------------------------------------------------------------

constexpr char kRangeMessage[] = "the data must between -11 and 11";

struct CalibrationCase {
    const char* name;
    const char* entry;
    std::optional<std::pair<uint8_t, uint8_t>> sent;  // bytes 2 and 3 of 'W'; none: nothing sent
    const char* message;
    double calibration;           // afterwards; 1.0 before
};

void PrintTo(const CalibrationCase& c, std::ostream* os)
{
    *os << '"' << c.entry << '"';
}

std::string CalibrationCaseName(const ::testing::TestParamInfo<CalibrationCase>& param)
{
    return param.param.name;
}

class CalibrationWrite : public SettingPageTest, public ::testing::WithParamInterface<CalibrationCase>
{
};

TEST_P(CalibrationWrite, SendsTheWholeNumberOrRefusesIt)
{
    const CalibrationCase& c = GetParam();
    // A thermometer that names itself 'Y': byte 1 of its record goes back in every 'W'.
    Simulator().Change(0, [](SimulatedThermometer& t) { t.record = {0, 'Y', 21, 0, 21, 0}; });
    Open();
    EXPECT_EQ(TakeMessage(), "is not HidVarnok");
    ASSERT_DOUBLE_EQ(Acq().Chosen()->Calibration(), 1.0);
    const size_t writesBefore = Writes().size();
    ReadingAtMessage watch(Page(), Acq());

    const QString question = WriteCalibration(c.entry);

    const auto writes = Writes();
    if (c.sent) {
        // Asked first, with the offset it holds and the one it will hold.
        EXPECT_EQ(question, QString("Write the calibration offset %1 into the thermometer? It holds +1.0 now.")
                                .arg(QString::asprintf("%+0.1f", c.calibration)));
        ASSERT_EQ(writes.size(), writesBefore + 1);
        const std::vector<uint8_t> head(writes.back().begin(), writes.back().begin() + 6);
        const auto [whole, tenths] = *c.sent;
        EXPECT_EQ(head, (std::vector<uint8_t>{'W', 'Y', whole, tenths, whole, tenths}));
    } else {
        EXPECT_EQ(question, "");
        EXPECT_EQ(writes.size(), writesBefore);
    }
    EXPECT_EQ(TakeMessage(), c.message);
    EXPECT_DOUBLE_EQ(Acq().Chosen()->Calibration(), c.calibration);
    EXPECT_EQ(CalibrationBox()->text(), c.entry);  // kept as typed
    // Readings run again, and already did when the message came.
    EXPECT_TRUE(Acq().IsReading());
    EXPECT_EQ(watch.seen, std::vector<bool>{true});
}

INSTANTIATE_TEST_SUITE_P(Entries, CalibrationWrite,
                         ::testing::Values(
                             CalibrationCase{"Five", "5", std::pair(25, 0), "OK", 5.0},
                             CalibrationCase{"MinusTen", "-10", std::pair(10, 0), "OK", -10.0},
                             CalibrationCase{"NineNine", "9.9", std::pair(29, 9), "OK", 9.9},
                             CalibrationCase{"Tenths", "2.7", std::pair(22, 7), "OK", 2.7},
                             CalibrationCase{"MinusTenths", "-1.5", std::pair(18, 5), "OK", -1.5},
                             // The record cannot give +10.0 back: refused as out of range.
                             CalibrationCase{"Ten", "10", std::nullopt, kRangeMessage, 1.0},
                             CalibrationCase{"Eleven", "11", std::nullopt, kRangeMessage, 1.0},
                             CalibrationCase{"MinusEleven", "-11", std::nullopt, kRangeMessage, 1.0},
                             CalibrationCase{"NoDigits", "abc", std::nullopt,
                                             "abc is not a number: nothing was written to the thermometer.", 1.0},
                             CalibrationCase{"Empty", "", std::nullopt,
                                             " is not a number: nothing was written to the thermometer.", 1.0}),
                         CalibrationCaseName);

TEST_F(SettingPageTest, NoToTheQuestionWritesNothing)
{
    Simulator().Change(0, [](SimulatedThermometer& t) { t.record = {0, 'X', 21, 0, 21, 0}; });
    Open();
    const size_t writesBefore = Writes().size();
    EXPECT_EQ(WriteCalibration("3.5", QMessageBox::No),
              "Write the calibration offset +3.5 into the thermometer? It holds +1.0 now.");
    EXPECT_EQ(Writes().size(), writesBefore);
    EXPECT_TRUE(window->findChildren<QMessageBox*>().empty());
    EXPECT_DOUBLE_EQ(Acq().Chosen()->Calibration(), 1.0);
    EXPECT_TRUE(Acq().IsReading());
}

TEST_F(SettingPageTest, FailedWriteKeepsTheOffset)
{
    Simulator().Change(0, [](SimulatedThermometer& t) { t.record = {0, 'X', 21, 0, 21, 0}; });
    Open();
    Simulator().Change(0, [](SimulatedThermometer& t) { t.present = false; });
    WriteCalibration("3");
    EXPECT_EQ(TakeMessage(), "change error");
    EXPECT_DOUBLE_EQ(Acq().Chosen()->Calibration(), 1.0);
    EXPECT_EQ(CalibrationBox()->text(), "3");
    EXPECT_TRUE(Acq().IsReading());
}

// Each outcome of a write, with readings running or stopped before it.
struct TimerCase {
    const char* name;
    const char* entry;
    bool present;  // false: the write fails
    const char* message;
};

void PrintTo(const TimerCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string TimerCaseName(const ::testing::TestParamInfo<std::tuple<bool, TimerCase>>& param)
{
    const auto& [running, c] = param.param;
    return std::string(running ? "Reading" : "Stopped") + c.name;
}

class CalibrationTimer : public SettingPageTest, public ::testing::WithParamInterface<std::tuple<bool, TimerCase>>
{
};

TEST_P(CalibrationTimer, ReadingsRunAfterwardsOnlyIfTheyRanBefore)
{
    const auto& [running, c] = GetParam();
    Open();
    if (!running)
        StopButton()->click();
    ASSERT_EQ(Acq().IsReading(), running);
    Simulator().Change(0, [present = c.present](SimulatedThermometer& t) { t.present = present; });
    ReadingAtMessage watch(Page(), Acq());

    CalibrationBox()->setText(c.entry);
    Control<QPushButton>(CSettingPage::IDC_CALIBRATION_OK)->click();
    Answer(QMessageBox::Yes);
    if (Acq().DeviceBusy()) {
        EXPECT_FALSE(Acq().IsReading());  // no reading between the stop and the restart
    }
    Settle();

    EXPECT_EQ(TakeMessage(), c.message);
    EXPECT_EQ(watch.seen, std::vector<bool>{running});
    EXPECT_EQ(Acq().IsReading(), running);
    EXPECT_EQ(StopButton()->isChecked(), !running);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, CalibrationTimer,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(TimerCase{"Written", "4", true, "OK"},
                                                              TimerCase{"Refused", "11", true, kRangeMessage},
                                                              TimerCase{"Failed", "4", false, "change error"})),
                         TimerCaseName);

// --- unit ---------------------------------------------------------------------

TEST_F(SettingPageTest, UnitSwitchBeforeTheFirstReadingOnlySetsTheUnit)
{
    Open();
    ASSERT_TRUE(Centigrade()->isChecked());
    Fahrenheit()->click();
    EXPECT_FALSE(Acq().Settings().unitCelsius);
    EXPECT_DOUBLE_EQ(Acq().Chosen()->Statistics().max, 0.0);
    EXPECT_EQ(MaxText(), "Max Temp:");

    Tick(kReadingTimer);
    Read(20.0);
    EXPECT_DOUBLE_EQ(Acq().Chosen()->Statistics().max, 68.0);
}

TEST_F(SettingPageTest, UnitSwitchAfterReadingsConvertsOnce)
{
    Open();
    Tick(kReadingTimer);
    Read(20.0);
    auto values = [this] {
        return std::vector<double>{Acq().Chosen()->CurTemp(), Acq().Chosen()->Statistics().max, Acq().Chosen()->Statistics().min, Acq().Chosen()->Statistics().avg};
    };

    Fahrenheit()->click();
    EXPECT_FALSE(Acq().Settings().unitCelsius);
    EXPECT_EQ(values(), std::vector<double>(4, 68.0));
    EXPECT_EQ(MaxText(), "Max Temp:68.00");

    Fahrenheit()->click();  // the unit in force: nothing to convert
    EXPECT_EQ(values(), std::vector<double>(4, 68.0));

    Centigrade()->click();
    EXPECT_TRUE(Acq().Settings().unitCelsius);
    for (double value : values())
        EXPECT_NEAR(value, 20.0, 1e-9);
    EXPECT_EQ(MaxText(), "Max Temp:20.00");
}

// --- intervals and save items ---------------------------------------------------

TEST_F(SettingPageTest, IntervalListsSetTheIntervals)
{
    Open();
    Choose(ReadInterval(), 59);
    EXPECT_EQ(Acq().Settings().readInterval, 60);
    EXPECT_EQ(ReadInterval()->currentText(), "60");
    Choose(SaveInterval(), 0);
    EXPECT_EQ(Acq().Settings().saveInterval, 1);
    Choose(SaveInterval(), 3599);
    EXPECT_EQ(Acq().Settings().saveInterval, 3600);
}

TEST_F(SettingPageTest, TypedSaveItemsAreCorrected)
{
    Open();
    struct Case {
        const char* typed;
        int items;
        const char* shown;
    };
    for (const Case& c : {Case{"70000", 65535, "65535"}, Case{"", 1, "1"}, Case{"-5", 1, "1"}, Case{"0", 1, "1"},
                          Case{"x", 1, "1"}, Case{"65535", 65535, "65535"}, Case{"1", 1, "1"},
                          Case{"250 rows", 250, "250 rows"}}) {
        SCOPED_TRACE(c.typed);
        TypeSaveItems(c.typed);
        EXPECT_EQ(Acq().Settings().saveItems, c.items);
        EXPECT_EQ(SaveItems()->currentText(), c.shown);
    }
}

TEST_F(SettingPageTest, ChosenSaveItemsAreTaken)
{
    Open();
    const int expected[] = {1000, 5000, 10000, 20000, 50000};
    for (int i = 0; i < 5; ++i) {
        Choose(SaveItems(), i);
        EXPECT_EQ(Acq().Settings().saveItems, expected[i]);
    }
}

// --- folder chooser -------------------------------------------------------------

TEST_F(SettingPageTest, BrowseKeepsOneTrailingSeparator)
{
    Open();
    struct Case {
        const char* saveDir;
        const char* chosen;  // empty: cancelled
        const char* start;
        const char* stored;
    };
    for (const Case& c : {Case{"/data/logs/", "/data/other", "/data/logs", "/data/other/"},
                          Case{"/data/logs", "/mnt/usb/", "/data/logs", "/mnt/usb/"},
                          Case{"/data/logs/", "/", "/data/logs", "/"},
                          Case{"/", "/tmp", "/", "/tmp/"},
                          Case{"/data/logs/", "", "/data/logs", "/data/logs/"}}) {
        SCOPED_TRACE(c.saveDir + std::string(" -> ") + c.chosen);
        Acq().SetSaveDir(c.saveDir);
        SaveDirBox()->clear();
        QString start;
        QWidget* owner = nullptr;
        Page()->SetFolderChooser([&](QWidget* parent, const QString& from) {
            owner = parent;
            start = from;
            return QString(c.chosen);
        });
        Control<QPushButton>(CSettingPage::IDC_BROWSE)->click();
        EXPECT_EQ(owner, Page());
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(Acq().Settings().saveDir, c.stored);
        EXPECT_EQ(SaveDirBox()->text(), c.stored);  // shown even when cancelled
    }
}

// --- the settings file ----------------------------------------------------------

TEST_F(SettingPageTest, ChangesReachTheSettingsFileWhenSaved)
{
    Open();
    const std::string chosen = (dir / "chosen").string();
    Page()->SetFolderChooser([&](QWidget*, const QString&) { return QString::fromStdString(chosen); });
    Fahrenheit()->click();
    Choose(ReadInterval(), 59);
    Choose(SaveInterval(), 9);
    TypeSaveItems("2500");
    Control<QPushButton>(CSettingPage::IDC_BROWSE)->click();

    window->close();
    const std::string saved = ReadBytes(dir / "Config.ini");
    for (const std::string& line : {std::string("Unit=F\n"), std::string("ReadInterval=60\n"),
                                    std::string("SaveInterval=10\n"), std::string("SaveItems=2500\n"),
                                    "SaveFileDirectroy=" + chosen + "/\n"})
        EXPECT_NE(saved.find(line), std::string::npos) << line << " in\n" << saved;
}

}  // namespace
