#pragma once

#include <span>

// One option of skeletonizing pictures. The command line's parser and --help are made from
// these rows, Python's keywords are checked against them, and tests hold the manual page and
// Python's signature to them.
struct OptionRow {
    const char* name;      // the command line's long name: "max-pixels"
    const char* letter;    // its one-letter name, or nullptr
    const char* keyword;   // the Python keyword, or nullptr where only the command line has it
    const char* valueName; // nullptr for a switch
    // --help's text; %1, where it stands, is the default, which depends on the machine.
    const char* help;
};

// Every option of the command line, in the order --help lists them.
std::span<const OptionRow> OptionRows();

// The values both check.
inline constexpr int kMostThreshold = 255;
// More than any machine has; a mistyped count should not start thousands of threads.
inline constexpr int kMostThreads = 1024;
// Longer than any spur; a longer one is more likely a slip of the keyboard.
inline constexpr double kLongestPrune = 1e9;
