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

// What the user asked for, as far as naming the results goes.
struct OutputRequest {
    // Files, folders (with `recursive`) and "-" for standard input.
    QStringList inputs;
    // A folder, a file for one picture, or "-" for standard output.
    QString output;
    bool recursive = false;
    // Given to results named after their input: "bmp", "png", "tif".
    QString extension = QStringLiteral("bmp");
    // A folder is one input, as a volume's slices are, its result named after it.
    bool foldersWhole = false;
};

// `output` is a folder when it names an existing folder, ends with a slash,
// there are several inputs or an input is a folder; the folder is created
// when missing and each result is named after its input with `extension`,
// keeping the layout of the pictures found in a folder. Otherwise `output`
// is the one result's file name. An input whose result would land on an
// earlier one or on an input, and a folder without `recursive`, get an
// error instead. Throws a usage Exception when no job could run.
std::vector<Job> PlanOutputs(const OutputRequest& request);
