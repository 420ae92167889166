// SPDX-License-Identifier: GPL-3.0-or-later
// The SMTP password in the desktop's keyring (the Secret Service, through
// QtKeychain), kept only when the user ticks "Remember the password". Never
// a plain-text fallback: without a keyring nothing is kept.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class CPasswordKeyring : public QObject
{
    Q_OBJECT
public:
    explicit CPasswordKeyring(QObject* parent = nullptr);

    // The keyring entry of an account: the password belongs to the user name
    // and the server it was typed for, so a changed server never gets it.
    static QString Account(const std::string& userName, const std::string& server);

    // Each calls done once, on this object's thread. error is empty on
    // success; Read gives an empty password when the keyring holds none.
    using Done = std::function<void(const QString& password, const QString& error)>;
    void Read(const QString& account, Done done);
    void Write(const QString& account, const QString& password, Done done);
    void Forget(const QString& account, Done done);
};
