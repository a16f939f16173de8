#include "ResultFile.h"

#include "core/Exception.h"
#include "graphics/FileIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const PictureFormat& Writable(const PictureFormat& format) {
    if (format.lossy)
        throw Exception(QStringLiteral("%1 is lossy and would blur the skeleton; write BMP, PNG "
                                       "or TIFF instead")
                            .arg(QLatin1String(format.name)),
                        Exception::Kind::Usage);
    if (!format.writable)
        throw Exception(QStringLiteral("%1 results cannot be written; write BMP, PNG or TIFF "
                                       "instead")
                            .arg(QLatin1String(format.name)),
                        Exception::Kind::Usage);
    return format;
}

// A buffered device over a file descriptor that keeps the errno of the
// first failed write: QFile reports a refused large write as "Unknown
// error", where the user needs "No space left on device". Files are
// seekable, for TIFF's directory written after its pixels; pipes are not.
class FileSink final : public QIODevice {
public:
    FileSink(int fd, bool seekable) : fd_(fd), seekable_(seekable) {
        open((seekable ? QIODevice::ReadWrite : QIODevice::WriteOnly) | QIODevice::Unbuffered);
    }

    // Writes what is buffered; false, with Error() set, when the system refused.
    bool Drain() {
        for (std::size_t done = 0; done < used_ && error_ == 0;) {
            const ssize_t written = seekable_ ? pwrite(fd_, buffer_.data() + done, used_ - done,
                                                       static_cast<off_t>(bufferStart_ + done))
                                              : ::write(fd_, buffer_.data() + done, used_ - done);
            if (written < 0 && errno != EINTR)
                error_ = errno;
            else if (written > 0)
                done += static_cast<std::size_t>(written);
        }
        used_ = 0;
        return error_ == 0;
    }

    int Error() const { return error_; }

    bool isSequential() const override { return !seekable_; }

    qint64 size() const override {
        struct stat status {};
        const qint64 stored = seekable_ && fstat(fd_, &status) == 0 ? status.st_size : 0;
        return std::max(stored, bufferStart_ + static_cast<qint64>(used_));
    }

    bool seek(qint64 position) override { return Drain() && QIODevice::seek(position); }

protected:
    qint64 readData(char* data, qint64 size) override {
        if (!Drain())
            return -1;
        const ssize_t got = pread(fd_, data, static_cast<std::size_t>(size), pos());
        return got < 0 ? -1 : got;
    }

    qint64 writeData(const char* data, qint64 size) override {
        if (used_ == 0)
            bufferStart_ = pos();
        for (qint64 done = 0; done < size;) {
            if (used_ == buffer_.size()) {
                const qint64 next = bufferStart_ + static_cast<qint64>(used_);
                if (!Drain())
                    return -1;
                bufferStart_ = next;
            }
            const std::size_t take = std::min<std::size_t>(buffer_.size() - used_,
                                                           static_cast<std::size_t>(size - done));
            std::memcpy(buffer_.data() + used_, data + done, take);
            used_ += take;
            done += static_cast<qint64>(take);
        }
        return error_ == 0 ? size : -1;
    }

private:
    int fd_;
    bool seekable_;
    int error_ = 0;
    std::array<char, 1 << 16> buffer_{};
    std::size_t used_ = 0;
    // Where the buffer's first byte goes in the file.
    qint64 bufferStart_ = 0;
};

// The part files being written, for the signal handler: it may only read
// atomics and call async-signal-safe functions such as unlink.
std::array<std::atomic<const char*>, 1024> partFiles{};

class RegisteredPart {
public:
    explicit RegisteredPart(const char* name) {
        for (std::atomic<const char*>& slot : partFiles) {
            const char* empty = nullptr;
            if (slot.compare_exchange_strong(empty, name)) {
                slot_ = &slot;
                return;
            }
        }
    }
    ~RegisteredPart() {
        if (slot_)
            slot_->store(nullptr);
    }
    RegisteredPart(const RegisteredPart&) = delete;
    RegisteredPart& operator=(const RegisteredPart&) = delete;

private:
    std::atomic<const char*>* slot_ = nullptr;
};

extern "C" void RemovePartFilesAndEnd(int signal) {
    for (std::atomic<const char*>& slot : partFiles)
        if (const char* name = slot.load())
            unlink(name);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// A new file beside `fileName`, created with the permissions a new file gets; readable too,
// for a multi-page TIFF links each page's directory from the one before.
int CreateSibling(const QByteArray& fileName, QByteArray& siblingName) {
    static std::atomic<unsigned> serial = 0;
    for (;;) {
        siblingName =
            fileName + ".part-" + QByteArray::number(getpid()) + '-' + QByteArray::number(serial++);
        const int fd = open(siblingName.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
}

// Writes to `fd`, which stays open; the system's errno when it refused.
int WriteTo(int fd, bool seekable, const std::function<bool(QIODevice&)>& write) {
    FileSink sink(fd, seekable);
    const bool written = write(sink) && sink.Drain();
    return written ? 0 : (sink.Error() != 0 ? sink.Error() : EIO);
}

void WriteIntoSpecialFile(const QString& fileName, const std::function<bool(QIODevice&)>& write) {
    const int fd = open(EncodeFileName(fileName).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw Exception(Exception::Kind::File, QStringLiteral("Cannot open file %1").arg(fileName),
                        error);
    }
    int error = 0;
    try {
        error = WriteTo(fd, false, write);
    } catch (...) {
        close(fd);
        throw;
    }
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        throw Exception(Exception::Kind::File, QStringLiteral("Cannot write file %1").arg(fileName),
                        error);
}

} // namespace

// Written beside the target and renamed over it, so a failure leaves the old
// file. Unlike QSaveFile it does not wait for the disk: a batch of results
// is no database, and the wait would cost more than the skeletonizing.
// Devices and pipes ("/dev/null", a FIFO) are written into, never replaced,
// and a symlink's file is replaced, not the link.
void WriteResultFile(const QString& fileName, const std::function<bool(QIODevice&)>& write) {
    if (fileName == QLatin1String("-")) {
        if (const int error = WriteTo(STDOUT_FILENO, false, write))
            throw Exception(Exception::Kind::File,
                            QStringLiteral("Cannot write to standard output"), error);
        return;
    }
    QByteArray target = EncodeFileName(fileName);
    struct stat status {};
    if (stat(target.constData(), &status) == 0 && !S_ISREG(status.st_mode))
        return WriteIntoSpecialFile(fileName, write);
    if (const QFileInfo info(fileName); info.isSymLink())
        target = EncodeFileName(info.canonicalFilePath());
    QByteArray part;
    const int fd = CreateSibling(target, part);
    if (fd < 0) {
        const int error = errno;
        throw Exception(Exception::Kind::File,
                        QStringLiteral("Cannot create file %1").arg(fileName), error);
    }
    const RegisteredPart registered(part.constData());
    int error = 0;
    try {
        error = WriteTo(fd, true, write);
    } catch (...) {
        close(fd);
        unlink(part.constData());
        throw;
    }
    // Some file systems report a failed write only when the file is closed.
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && std::rename(part.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0) {
        unlink(part.constData());
        throw Exception(Exception::Kind::File, QStringLiteral("Cannot write file %1").arg(fileName),
                        error);
    }
}

void PrepareDestination(const QString& fileName) {
    if (fileName == QLatin1String("-"))
        return;
    struct stat status {};
    if (stat(EncodeFileName(fileName).constData(), &status) == 0 && S_ISDIR(status.st_mode))
        throw Exception(QStringLiteral("%1 is a folder; give a file name").arg(fileName),
                        Exception::Kind::File);
    // Taken apart as text, as QFileInfo would lose the bytes of a name that
    // is not UTF-8.
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const QString folder =
        slash < 0 ? QStringLiteral(".") : fileName.left(std::max<qsizetype>(slash, 1));
    if (!MakeFolders(folder))
        throw Exception(QStringLiteral("Cannot create folder %1").arg(folder),
                        Exception::Kind::File);
    if (access(EncodeFileName(folder).constData(), W_OK | X_OK) != 0) {
        const int error = errno;
        throw Exception(Exception::Kind::File,
                        QStringLiteral("Cannot create file %1").arg(fileName), error);
    }
}

void RemovePartFilesOnTermination() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        // A signal the caller chose to ignore (nohup) stays ignored.
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = RemovePartFilesAndEnd;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

const PictureFormat& ResultFormat(const QString& fileName, const QString& formatName) {
    if (!formatName.isEmpty()) {
        const PictureFormat* format = FormatForExtension(formatName);
        if (!format)
            throw Exception(QStringLiteral("Unknown result format '%1'").arg(formatName),
                            Exception::Kind::Usage);
        return Writable(*format);
    }
    if (const PictureFormat* format = FormatForExtension(QFileInfo(fileName).suffix()))
        return Writable(*format);
    return PictureFormats().front();
}
