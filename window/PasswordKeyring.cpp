// SPDX-License-Identifier: GPL-3.0-or-later
// See PasswordKeyring.h.
#include "PasswordKeyring.h"

#include <qt6keychain/keychain.h>

namespace {

// Every job files its entries under this service name, so changing it would leave passwords
// already stored out of reach.
const QString kService = QStringLiteral("hid-varnok");

// Starts a job (deleted when it has finished) and reports its outcome.
void Run(QKeychain::Job* job, CPasswordKeyring::Done done, bool missingIsEmpty)
{
    // The job deletes itself once finished has been delivered, so no caller keeps a pointer to it.
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [done = std::move(done), missingIsEmpty](QKeychain::Job* j) {
        // A missing entry counts as success for Read and Forget, which pass missingIsEmpty as
        // true: nothing stored reads as an empty password, and there is nothing left to remove.
        // Write passes false.
        const bool missing = j->error() == QKeychain::EntryNotFound;
        QString password;
        // The cast gives null for write and delete jobs, so done gets an empty password from them.
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(j); read && j->error() == QKeychain::NoError)
            password = read->textData();
        const bool ok = j->error() == QKeychain::NoError || (missing && missingIsEmpty);
        done(password, ok ? QString() : j->errorString());
    });
    // Started last, when the options and the handler are in place.
    job->start();
}

}  // namespace

CPasswordKeyring::CPasswordKeyring(QObject* parent) : QObject(parent)
{
}

QString CPasswordKeyring::Account(const std::string& userName, const std::string& server)
{
    // User "u" on server "s" gives "smtp:u@s".
    return QStringLiteral("smtp:") + QString::fromStdString(userName) + QLatin1Char('@') + QString::fromStdString(server);
}

void CPasswordKeyring::Read(const QString& account, Done done)
{
    auto* job = new QKeychain::ReadPasswordJob(kService, this);
    job->setKey(account);
    Run(job, std::move(done), true);
}

void CPasswordKeyring::Write(const QString& account, const QString& password, Done done)
{
    auto* job = new QKeychain::WritePasswordJob(kService, this);
    job->setKey(account);
    job->setTextData(password);
    Run(job, std::move(done), false);
}

void CPasswordKeyring::Forget(const QString& account, Done done)
{
    auto* job = new QKeychain::DeletePasswordJob(kService, this);
    job->setKey(account);
    Run(job, std::move(done), true);
}
