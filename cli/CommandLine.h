#pragma once

#include "SkeletonizeFile.h"

#include <QString>
#include <QStringList>

struct Options {
    QStringList inputs;
    QString output;
    bool recursive = false;
    int jobs = 1;
    // Where the per-picture figures and the branch table go; empty: nowhere.
    QString stats;
    QString branches;
    QString lines; // --lines, with every page's skeleton traced
    SkeletonizeOptions picture;
};

// Parses the arguments, program name first. --help and --version print and
// end the program; mistakes throw a usage Exception.
Options ParseCommandLine(const QStringList& arguments);
