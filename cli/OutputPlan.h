#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// An input, where its result goes, and why it cannot be processed when
// `error` is set.
struct Job {
    QString input;
    QString output;
    QString error;
};

// `output` is a folder when it names an existing folder, ends with a slash or
// there are several inputs; the folder is created when missing and each
// result is named after its input with a .bmp extension. Otherwise `output`
// is the one result's file name. An input whose result would land on an
// earlier one or on an input gets an error instead.
std::vector<Job> PlanOutputs(const QStringList& inputs, const QString& output);
