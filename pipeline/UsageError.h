#pragma once

#include <QString>
#include <stdexcept>

// A mistake in the arguments, found before any picture is processed.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& message) : std::runtime_error(message.toStdString()) {}
};
