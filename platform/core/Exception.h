#pragma once

#include <QString>
#include <cstring>
#include <exception>

// The one error type of the component layer and of what is built on it. Its message is what
// the user sees in the error box, so it is kept as user-facing text; its kind says what went
// wrong, from which a program's exit status and a Python caller's exception class follow.
class Exception : public std::exception {
public:
    enum class Kind {
        Picture,      // a picture that cannot be read, or is more than is allowed
        File,         // a file or folder that cannot be opened, created or written
        Usage,        // a mistake in what was asked: an option, an argument, a result's name
        Memory,       // not enough memory for the picture
        Installation, // a part of the program is missing
    };

    explicit Exception(QString message, Kind kind = Kind::Picture)
        : message_(std::move(message)), utf8_(message_.toUtf8()), kind_(kind) {}

    // `what` with the system's reason for `systemError` (an errno): "Cannot create file x:
    // Permission denied".
    Exception(Kind kind, const QString& what, int systemError)
        : Exception(QStringLiteral("%1: %2").arg(
                        what, QString::fromLocal8Bit(std::strerror(systemError))),
                    kind) {
        systemError_ = systemError;
    }

    const QString& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }
    Kind GetKind() const noexcept { return kind_; }
    // The errno behind the failure; 0 when the system gave none.
    int SystemError() const noexcept { return systemError_; }

private:
    QString message_;
    QByteArray utf8_;
    Kind kind_;
    int systemError_ = 0;
};

// A mistake in what was asked, found before any work is done.
inline Exception UsageError(QString message) {
    return Exception(std::move(message), Exception::Kind::Usage);
}
