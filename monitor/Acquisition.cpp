// The acquisition cycle; see Acquisition.h.
#include "Acquisition.h"

#include "Config.h"
#include "DeviceLibrary.h"

namespace {

constexpr int kLogPageRows = 32768;

struct DetectResult {
    int count = 0;
    QStringList problems;
    QStringList locations;  // of slots 0 to count - 1
    bool accessDenied = false;
};

struct ConfigReply {
    bool ok = false;
    hidvarnok::CalibrationRecord record{};
};

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

CAcquisition::CAcquisition(QObject* parent)
    : QObject(parent),
      m_timers([this](int id) { OnTimer(id); }),
      m_logWriter([this](const hidvarnok::CLogWriter::Report& report) {
          QMetaObject::invokeMethod(this, [this, report] { LogWritten(report); }, Qt::QueuedConnection);
      })
{
}

CAcquisition::~CAcquisition() = default;

template <typename Result>
void CAcquisition::Post(std::function<Result()> job, std::function<void(Result)> done)
{
    ++m_pendingJobs;
    m_worker.Post<Result>(this, std::move(job), [this, done = std::move(done)](Result result) {
        --m_pendingJobs;
        done(result);
    });
}

void CAcquisition::Start()
{
    Detect(true);
    m_timers.SetTimer(kDetectionTimer, kSecondTimerPeriod);
    m_initDone = true;
}

void CAcquisition::Detect(bool atStart)
{
    if (m_detecting)
        return;
    m_detecting = true;
    Post<DetectResult>(
        [] {
            DetectResult result;
            result.count = EMyDetectDevice(nullptr);
            if (result.count > 0)
                EMySetCurrentDev(0);
            for (int slot = 0; slot < result.count; ++slot)
                result.locations << Text(hidvarnok::SlotLocation(slot));
            for (const std::string& problem : hidvarnok::EnumerationProblems())
                result.problems << Text(problem);
            result.accessDenied = hidvarnok::EnumerationAccessDenied();
            return result;
        },
        [this, atStart](DetectResult result) {
            m_detecting = false;
            m_locations = result.locations;
            emit detectionProblems(result.problems, result.accessDenied);
            if (result.count > 0)
                DevicesFound(result.count);
            else if (atStart)
                m_noDevice = true;
        });
}

void CAcquisition::DevicesFound(int count)
{
    m_noDevice = false;
    m_noReading = true;
    ForgetReadingAge();
    m_currentDevice = 0;
    emit devicesFound(count);
    ReadDeviceConfig([this] {
        emit settingsChanged();
        OnReading();
    });
}

void CAcquisition::ReadDeviceConfig(std::function<void()> then)
{
    Post<ConfigReply>(
        [] {
            ConfigReply reply;
            auto& r = reply.record;
            reply.ok = EMyReadEP(&r[0], &r[1], &r[2], &r[3], &r[4], &r[5]);
            return reply;
        },
        [this, then = std::move(then)](ConfigReply reply) {
            m_devConfig = reply.record;
            if (reply.ok) {
                hidvarnok::DecodeCalibration(m_devConfig, m_calibration);
                if (m_devConfig[1] != hidvarnok::kThermometerIdentity)
                    emit deviceMessage(tr("is not HidVarnok"));
            }
            then();
        });
}

void CAcquisition::OnTimer(int id)
{
    switch (id) {
    case kReadingTimer: {
        // Like the tick rule, except that a step still running leaves the
        // counter due, so the next tick tries again.
        const int old = m_readTick;
        m_readTick = old + 1;
        if (old < m_readInterval || m_busy)
            return;
        m_readTick = 1;
        if (m_initDone)
            ReadAndShow();
        break;
    }
    case kSaveTimer:
        if (hidvarnok::TickDue(m_saveTick, m_saveInterval) && !m_noReading && !ReadingStale())
            SaveReading();
        break;
    case kEmailTimer:
        if (hidvarnok::TickDue(m_emailTick, m_emailInterval) && !m_noReading)
            emit emailDue(m_curTemp, !m_noDevice && !ReadingStale());
        break;
    case kDetectionTimer:
        if (m_noDevice)
            Detect(false);
        break;
    default:
        break;
    }
}

void CAcquisition::ReadAndShow()
{
    m_busy = true;
    Post<double>([] { return EMyReadTemp(true); },
                 [this](double t) {
                     m_busy = false;
                     ShowReading(t);
                 });
}

void CAcquisition::ShowReading(double t)
{
    if (t == hidvarnok::kNotSent || t == hidvarnok::kNotRead) {
        DeviceLost();
        return;
    }
    const bool valid = t != hidvarnok::kZeroReply;
    if (m_freshness.StepEnded(valid))
        emit readingStaleChanged(ReadingStale());
    // Two zero bytes are no temperature: nothing to show, count or record.
    if (!valid)
        return;

    m_curTemp = hidvarnok::ToDisplayUnit(t, m_unitCelsius, m_calibration);
    emit temperatureText(Text(hidvarnok::FormatTemperature(m_curTemp, m_unitCelsius)));
    UpdateStatistics(m_curTemp);
    emit indicatorChanged(m_blink);
    m_blink = !m_blink;

    const int old = m_logRow;
    m_logRow = old + 1;
    const bool resetLog = old > kLogPageRows - 1;
    if (resetLog)
        m_logRow = 1;
    ++m_readingsTaken;
    m_lastReadingTime = static_cast<qint64>(std::time(nullptr));
    emit readingTaken(m_curTemp, m_logRow, resetLog, m_lastReadingTime);
}

void CAcquisition::DeviceLost()
{
    m_curTemp = 0.0;
    emit temperatureText(WaitingText());
    OnStop();
    m_noDevice = true;
    ForgetReadingAge();
    emit deviceLost();
}

QString CAcquisition::WaitingText()
{
    return tr("Waitting...");
}

void CAcquisition::ForgetReadingAge()
{
    if (m_freshness.Forget())
        emit readingStaleChanged(false);
}

QString CAcquisition::DeviceName(int index)
{
    return QString::asprintf("HID Device %02d", index + 1);
}

void CAcquisition::OnReading()
{
    m_timers.SetTimer(kReadingTimer, kSecondTimerPeriod);
    m_timers.SetTimer(kSaveTimer, kSecondTimerPeriod);
    emit readingStateChanged(true);
}

void CAcquisition::OnStop()
{
    m_timers.KillTimer(kReadingTimer);
    m_timers.KillTimer(kSaveTimer);
    emit readingStateChanged(false);
}

void CAcquisition::SelectDevice(int index)
{
    if (!m_initDone || index < 0)
        return;
    m_currentDevice = index;
    Post<bool>(
        [index] {
            EMySetCurrentDev(index);
            return EMyInitConfig(true);
        },
        [](bool) {});
    // Each thermometer keeps its own calibration.
    ReadDeviceConfig([this] { emit calibrationRead(); });
}

void CAcquisition::StartEmailTimer(int period)
{
    if (m_emailTimerOn)
        return;
    m_emailTimerOn = true;
    m_timers.SetTimer(kEmailTimer, period);
}

void CAcquisition::StopEmailTimer()
{
    if (!m_emailTimerOn)
        return;
    m_emailTimerOn = false;
    m_timers.KillTimer(kEmailTimer);
}

void CAcquisition::UpdateStatistics(double t)
{
    hidvarnok::Statistics statistics{m_maxTemp, m_minTemp, m_avgTemp};
    hidvarnok::FoldStatistics(statistics, m_noReading, t);
    m_maxTemp = statistics.max;
    m_minTemp = statistics.min;
    m_avgTemp = statistics.avg;
    ShowStatistics();
}

void CAcquisition::ShowStatistics()
{
    const auto texts = hidvarnok::FormatStatistics({m_maxTemp, m_minTemp, m_avgTemp});
    emit statisticsChanged(Text(texts[0]), Text(texts[1]), Text(texts[2]));
}

void CAcquisition::SetUnit(bool celsius)
{
    if (celsius == m_unitCelsius)
        return;
    m_unitCelsius = celsius;
    if (m_noReading)
        return;
    for (double* value : {&m_curTemp, &m_maxTemp, &m_minTemp, &m_avgTemp})
        *value = hidvarnok::ConvertUnit(*value, celsius);
    // Shown again, not folded in again: the same readings keep the same
    // average in either unit.
    ShowStatistics();
}

void CAcquisition::WriteCalibration(int offset, std::function<void(CalibrationResult)> done)
{
    const bool wasReading = m_timers.IsRunning(kReadingTimer);
    m_timers.KillTimer(kReadingTimer);
    auto finish = [this, wasReading, done = std::move(done)](CalibrationResult result) {
        // Not when Stop or the loss of the thermometer came in between: both
        // stopped the save timer too.
        if (wasReading && m_timers.IsRunning(kSaveTimer))
            m_timers.SetTimer(kReadingTimer, kSecondTimerPeriod);
        done(result);
    };
    if (offset <= -11 || offset >= 11) {
        finish(CalibrationResult::OutOfRange);
        return;
    }
    const auto p = hidvarnok::EncodeCalibration(offset, m_devConfig[1]);
    Post<bool>([p] { return EMyWriteEP(&p[0], &p[1], &p[2], &p[3], &p[4]); },
               [this, offset, finish = std::move(finish)](bool ok) {
                   if (ok)
                       m_calibration = offset;
                   finish(ok ? CalibrationResult::Written : CalibrationResult::Failed);
               });
}

void CAcquisition::SaveReading()
{
    const std::string row = m_log.NextRow(m_curTemp, m_unitCelsius, std::time(nullptr));
    ++m_logRowsAdded;
    m_logWriter.Add(m_log.m_saveDir, m_log.m_saveFile, row);
}

void CAcquisition::LogWritten(const hidvarnok::CLogWriter::Report& report)
{
    m_logRowsReported = report.added;
    m_logRowsWritten += report.written;
    if (!report.ok)
        ++m_logRowsFailed;
    emit logSaved(report.ok, Text(report.error));
}

hidvarnok::CLogWriter::Leftover CAcquisition::FinishLog(std::chrono::milliseconds wait)
{
    m_timers.KillTimer(kReadingTimer);
    m_timers.KillTimer(kSaveTimer);
    return m_logWriter.Finish(wait);
}

void CAcquisition::ApplyConfig(const hidvarnok::Config& config)
{
    m_unitCelsius = config.m_unitCelsius;
    m_readInterval = config.m_readInterval;
    m_log.m_saveDir = config.m_saveDir;
    m_log.m_saveItems = config.m_saveItems;
    m_saveInterval = config.m_saveInterval;
    m_emailInterval = config.m_emailInterval;
}

void CAcquisition::FillConfig(hidvarnok::Config& config) const
{
    config.m_unitCelsius = m_unitCelsius;
    config.m_readInterval = m_readInterval;
    config.m_saveDir = m_log.m_saveDir;
    config.m_saveItems = m_log.m_saveItems;
    config.m_saveInterval = m_saveInterval;
}
