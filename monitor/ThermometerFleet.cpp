// See ThermometerFleet.h.
#include "ThermometerFleet.h"

#include "Config.h"
#include "DeviceLibrary.h"
#include "ThermometerNames.h"
#include "Thermometers.h"

#include <algorithm>

namespace {

struct Listing {
    std::vector<hidvarnok::ThermometerPlace> places;
    QStringList problems;
};

struct Opening {
    bool ok = false;
    std::string error;
    bool haveRecord = false;
    hidvarnok::CalibrationRecord record{};
};

}  // namespace

CThermometerFleet::CThermometerFleet(QObject* parent)
    : QObject(parent), m_timers([this](int id) { OnTimer(id); }), m_saveDir(hidvarnok::DefaultSaveDirectory())
{
}

CThermometerFleet::~CThermometerFleet() = default;

template <typename Result>
void CThermometerFleet::Post(CDeviceWorker& worker, std::function<Result()> job, std::function<void(Result)> done)
{
    ++m_pendingJobs;
    worker.Post<Result>(this, std::move(job), [this, done = std::move(done)](Result result) {
        --m_pendingJobs;
        done(result);
    });
}

void CThermometerFleet::ApplyConfig(const hidvarnok::Config& config, const hidvarnok::CIniFile& ini)
{
    m_unitCelsius = config.m_unitCelsius;
    m_readInterval = config.m_readInterval;
    m_saveInterval = config.m_saveInterval;
    m_saveItems = config.m_saveItems;
    m_emailInterval = config.m_emailInterval;
    m_saveDir = config.m_saveDir;
    if (m_saveDir.empty() || m_saveDir.back() != '/')
        m_saveDir += '/';
    m_names = ini;
}

void CThermometerFleet::Start()
{
    Detect();
    m_timers.SetTimer(kReadingTimer, kSecondTimerPeriod);
    m_timers.SetTimer(kSaveTimer, kSecondTimerPeriod);
    m_timers.SetTimer(kDetectionTimer, kSecondTimerPeriod);
}

void CThermometerFleet::StartEmailTimer(int period)
{
    if (m_emailTimerOn)
        return;
    m_emailTimerOn = true;
    m_timers.SetTimer(kEmailTimer, period);
}

void CThermometerFleet::OnTimer(int id)
{
    switch (id) {
    case kReadingTimer:
        for (const auto& t : m_thermometers) {
            if (!t->present)
                continue;
            // The tick rule; a thermometer still busy stays due.
            const int old = t->readTick;
            t->readTick = old + 1;
            if (old < m_readInterval || t->busy)
                continue;
            t->readTick = 1;
            Read(*t);
        }
        break;
    case kSaveTimer:
        for (const auto& t : m_thermometers)
            if (t->present && hidvarnok::TickDue(t->saveTick, m_saveInterval) && !t->noReading)
                Save(*t);
        break;
    case kEmailTimer: {
        const bool anyReading = std::any_of(m_thermometers.begin(), m_thermometers.end(),
                                            [](const auto& t) { return !t->noReading; });
        if (hidvarnok::TickDue(m_emailTick, m_emailInterval) && anyReading)
            emit emailDue();
        break;
    }
    case kDetectionTimer:
        Detect();
        break;
    default:
        break;
    }
}

void CThermometerFleet::Detect()
{
    if (m_detecting)
        return;
    m_detecting = true;
    Post<Listing>(
        m_detector,
        [] {
            Listing listing;
            std::vector<std::string> problems;
            listing.places = hidvarnok::FindThermometers(problems);
            for (const std::string& text : problems)
                listing.problems << QString::fromStdString(text);
            return listing;
        },
        [this](Listing listing) {
            m_detecting = false;
            Listed(listing.places, listing.problems);
        });
}

void CThermometerFleet::Listed(const std::vector<hidvarnok::ThermometerPlace>& places, const QStringList& problems)
{
    if (problems != m_listingProblems) {
        m_listingProblems = problems;
        for (const QString& text : problems)
            emit problem(text);
    }
    for (size_t i = 0; i < places.size(); ++i) {
        Thermometer& t = Follow(places[i].location);
        t.slot = static_cast<int>(i);
        if (!t.present && !t.opening)
            Open(t, places[i]);
    }
}

CThermometerFleet::Thermometer& CThermometerFleet::Follow(const std::string& location)
{
    for (const auto& t : m_thermometers)
        if (t->location == location)
            return *t;
    auto t = std::make_unique<Thermometer>();
    t->location = location;
    const std::string name = hidvarnok::ThermometerName(m_names, location);
    t->name = QString::fromStdString(name);
    t->log.m_saveDir = m_saveDir + hidvarnok::ThermometerFolder(name) + "/";
    t->log.m_saveItems = m_saveItems;
    t->link = std::make_shared<hidvarnok::CThermometerLink>();
    t->worker = std::make_unique<CDeviceWorker>();
    m_thermometers.push_back(std::move(t));
    return *m_thermometers.back();
}

void CThermometerFleet::Open(Thermometer& t, const hidvarnok::ThermometerPlace& place)
{
    t.opening = true;
    Post<Opening>(
        *t.worker,
        [link = t.link, place] {
            Opening opening;
            opening.ok = link->Open(place, opening.error);
            if (opening.ok)
                opening.haveRecord = link->ReadRecord(opening.record);
            return opening;
        },
        [this, &t](Opening opening) {
            t.opening = false;
            if (!opening.ok) {
                if (opening.error != t.openProblem)
                    emit problem(QString::fromStdString(opening.error));
                t.openProblem = opening.error;
                return;
            }
            t.openProblem.clear();
            t.present = true;
            t.noReading = true;
            if (opening.haveRecord) {
                hidvarnok::DecodeCalibration(opening.record, t.calibration);
                if (opening.record[1] != hidvarnok::kThermometerIdentity)
                    emit deviceMessage(t.name, QStringLiteral("is not HidVarnok"));
            }
            emit thermometerFound(t.name, QString::fromStdString(t.location), t.slot);
        });
}

void CThermometerFleet::Read(Thermometer& t)
{
    t.busy = true;
    Post<double>(
        *t.worker, [link = t.link] { return link->ReadTemp(); },
        [this, &t](double celsius) {
            t.busy = false;
            if (celsius == hidvarnok::kNotSent || celsius == hidvarnok::kNotRead) {
                Lost(t);
                return;
            }
            if (celsius == hidvarnok::kZeroReply)
                return;  // no temperature: nothing to show, count or record
            t.curTemp = hidvarnok::ToDisplayUnit(celsius, m_unitCelsius, t.calibration);
            t.noReading = false;
            ++t.readings;
            emit readingTaken(t.name, t.curTemp, static_cast<qint64>(std::time(nullptr)));
        });
}

void CThermometerFleet::Lost(Thermometer& t)
{
    t.present = false;
    Post<bool>(
        *t.worker,
        [link = t.link] {
            link->Close();
            return true;
        },
        [](bool) {});
    emit thermometerLost(t.name);
}

void CThermometerFleet::Save(Thermometer& t)
{
    std::string error;
    const int waiting = t.log.WaitingRows();
    const bool ok = t.log.SaveReading(t.curTemp, m_unitCelsius, std::time(nullptr), &error);
    if (ok)
        t.logRowsWritten += waiting + 1;
    else
        ++t.logRowsFailed;
    emit logSaved(t.name, ok, QString::fromStdString(error));
}

std::vector<hidvarnok::ThermometerMetrics> CThermometerFleet::Metrics() const
{
    std::vector<const Thermometer*> order;
    for (const auto& t : m_thermometers)
        order.push_back(t.get());
    std::stable_sort(order.begin(), order.end(),
                     [](const Thermometer* a, const Thermometer* b) { return a->slot < b->slot; });
    std::vector<hidvarnok::ThermometerMetrics> all;
    for (const Thermometer* t : order) {
        hidvarnok::ThermometerMetrics m;
        m.device = CAcquisition::DeviceName(t->slot).toStdString();
        m.thermometer = t->name.toStdString();
        m.present = t->present;
        m.haveTemperature = t->present && !t->noReading;
        m.temperatureCelsius = m_unitCelsius ? t->curTemp : hidvarnok::ConvertUnit(t->curTemp, true);
        m.readings = t->readings;
        m.logRowsWritten = t->logRowsWritten;
        m.logRowsFailed = t->logRowsFailed;
        all.push_back(std::move(m));
    }
    return all;
}
