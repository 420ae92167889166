// SPDX-License-Identifier: GPL-3.0-or-later
// Answers of the history store for the window, off its thread: each query
// runs on Qt's thread pool on a connection of its own (a reader beside the
// store's writer), and its answer is handed back to the receiver's thread by
// a queued call, so that a long range never freezes the window. An answer
// for a receiver that has gone is dropped.
#pragma once

#include "HistoryStore.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <string>
#include <utility>

class CHistoryQueries {
 public:
  // The database's file; empty: there is no store, and nothing is asked.
  void SetPath(std::string path) { m_path = std::move(path); }
  const std::string& Path() const { return m_path; }
  bool HasStore() const { return !m_path.empty(); }

  // Runs job on the store and then done(answer, error) on receiver's thread;
  // error is why the store could not be read (the answer is then empty).
  template <typename Result>
  void Ask(QObject* receiver, std::function<Result(hidvarnok::history::CHistoryStore&)> job,
           std::function<void(Result, QString)> done) const {
    if (!HasStore()) return;
    QtConcurrent::run([path = m_path, job = std::move(job)] {
      hidvarnok::history::CHistoryStore::Opened opened = hidvarnok::history::CHistoryStore::OpenForReading(path);
      if (!opened.store) return std::make_pair(Result{}, QString::fromStdString(opened.error));
      return std::make_pair(job(*opened.store), QString());
    }).then(receiver, [done = std::move(done)](std::pair<Result, QString> answer) {
      done(std::move(answer.first), std::move(answer.second));
    });
  }

 private:
  std::string m_path;
};
