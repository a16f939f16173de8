#pragma once

#include "OutputPlan.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <mutex>
#include <vector>

// Which input each result file belongs to, so that no result replaces an
// input or another input's result. Files are told apart by what they are,
// not by how they are named: a folder reached through a symlink, or a hard
// link to an input, is the same file.
class ResultClaims {
public:
    // Keeps the jobs' inputs from being overwritten; no result is claimed yet.
    explicit ResultClaims(const std::vector<Job>& jobs);

    // Why `output` cannot be `input`'s result: it is an input, or another
    // input's result; empty when it can, and from then on it is `input`'s.
    // Safe to call from several threads.
    QString Claim(const QString& output, const QString& input);

private:
    std::mutex mutex_;
    QSet<QString> inputs_;
    QHash<QString, QString> owners_;
};
