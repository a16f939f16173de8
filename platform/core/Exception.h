#pragma once

#include <QString>
#include <exception>

// The one error type of the component layer. Its message is what the user
// sees in the error box, so it is kept as user-facing text.
class Exception : public std::exception {
public:
    explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

    const QString& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};
