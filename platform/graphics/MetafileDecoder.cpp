/*
 * Runs the metafile converters in a child process and brings back the SVG they write.
 * DecodeMetafileToSvg turns the header into command-line arguments; RunMetafileDecoder starts the
 * program, limits it, then feeds it and drains its two outputs in one poll loop under a single
 * deadline. Once both outputs have closed it collects the exit status, and it returns the answer
 * only if the status is Decoded and the greeting comes first. Failures throw through Fail, and the
 * unwinding closes the descriptors and kills and reaps a decoder still running.
 */
#include "graphics/MetafileDecoder.h"

#include "core/Exception.h"
#include "graphics/MetafileDecoding.h"
#include "graphics/MetafileHeader.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

constexpr char DecoderName[] = "skeletonize-metafile-decoder";
// Enough of the decoder's complaints to say why it failed.
constexpr qsizetype MaxComplaint = 1024;

[[noreturn]] void Fail(const QString& why) {
    throw Exception(QStringLiteral("Metafile could not be decoded: the decoder %1").arg(why));
}

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file this code was loaded from: a program, the command line's module,
// or the Python package's extension.
QString LoadedFrom() {
    Dl_info info{};
    link_map* object = nullptr;
    // Looks up this function's own address, so the result is the object holding this code even
    // when the host program is another one, such as a Python interpreter.
    if (dladdr1(reinterpret_cast<void*>(&LoadedFrom), &info, reinterpret_cast<void**>(&object),
                RTLD_DL_LINKMAP) == 0)
        return {};
    // The main program has no name of its own in the list of loaded objects.
    if (object == nullptr || object->l_name == nullptr || object->l_name[0] == '\0')
        return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // Symbolic links are resolved, so the search starts in the folder where the file really lies.
    return QFileInfo(QString::fromLocal8Bit(object->l_name)).canonicalFilePath();
}

QString FindDecoder() {
    const QString installed = QStringLiteral(SKEL_INSTALLED_METAFILE_DECODER);
    const QString folder = QFileInfo(LoadedFrom()).path();
    QStringList candidates;
    if (!folder.isEmpty()) {
        // Beside the code (the command line's module, the Python package),
        // or where the installed programs' folder leads (the programs, and
        // their build folders, which repeat that path).
        candidates << folder + QLatin1Char('/') + QLatin1String(DecoderName)
                   << QDir::cleanPath(folder + QStringLiteral("/" SKEL_METAFILE_DECODER_FROM_BIN));
        // Tests run from folders of their own.
        const QString buildTree = QStringLiteral(SKEL_BUILD_TREE);
        // The added slash keeps siblings out: with a build tree /a/build, the folder
        // /a/build/tests matches and /a/build-old does not.
        if (folder == buildTree || folder.startsWith(buildTree + QLatin1Char('/')))
            candidates << QStringLiteral(SKEL_BUILT_METAFILE_DECODER);
    }
    candidates << installed;
    for (const QString& candidate : candidates)
        if (access(QFile::encodeName(candidate).constData(), X_OK) == 0)
            return candidate;
    // Returned though it cannot be executed either, so that the failing start has a path to name
    // in its message.
    return installed;
}

// Owns one file descriptor, with -1 for none. Moving leaves -1 behind, so a Channel can be
// returned by value without a descriptor being closed twice.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { Close(); }
    int Get() const { return fd_; }
    void Reset(int fd) {
        Close();
        fd_ = fd;
    }
    void Close() {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// The end called ours stays in this process; theirs becomes a standard stream of the decoder and
// is closed here after the start.
struct Channel {
    Descriptor ours;
    Descriptor theirs;
};

Channel MakePipe() {
    int fds[2];
    // Close-on-exec keeps these descriptors out of other programs the process may start meanwhile.
    // A stray copy of a writing end would hold back the end of file that the poll loop waits for.
    if (pipe2(fds, O_CLOEXEC) != 0)
        Fail(QStringLiteral("could not be started (%1)").arg(SystemReason(errno)));
    Channel channel;
    channel.ours.Reset(fds[0]);
    channel.theirs.Reset(fds[1]);
    return channel;
}

// A socket rather than a pipe: a decoder that quits early must not end the
// program with SIGPIPE, and send() can be told not to raise it.
Channel MakeInputSocket() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        Fail(QStringLiteral("could not be started (%1)").arg(SystemReason(errno)));
    Channel channel;
    channel.ours.Reset(fds[0]);
    channel.theirs.Reset(fds[1]);
    // Data goes one way here: a decoder that writes to its standard input gets an error instead of
    // filling a buffer nobody reads.
    shutdown(channel.ours.Get(), SHUT_RD);
    return channel;
}

pid_t Spawn(const QString& program, const QStringList& arguments, const Channel& input,
            const Channel& output, const Channel& complaints) {
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> texts{path};
    for (const QString& argument : arguments)
        texts.push_back(argument.toLocal8Bit());
    // The pointers borrow the storage of texts, which must stay alive and unchanged until
    // posix_spawn has returned.
    std::vector<char*> argv;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 lose the close-on-exec flag, so the decoder keeps them as its
    // standard streams while the originals close.
    posix_spawn_file_actions_adddup2(&actions, input.theirs.Get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.theirs.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, complaints.theirs.Get(), STDERR_FILENO);
    // Whatever the caller blocks or ignores (Python ignores SIGPIPE), the
    // decoder starts with every signal as the system has it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // The error is returned, not left in errno. A failed exec is reported here as well, which is
    // how a missing program is told from other failures.
    const int error =
        posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error == ENOENT)
        Fail(QStringLiteral("is missing (%1); the installation is incomplete").arg(program));
    if (error != 0)
        Fail(QStringLiteral("could not be started (%1: %2)").arg(program, SystemReason(error)));
    return pid;
}

// The limits hold before the decoder reads its input, which it has not been
// given yet; it sets them again itself, for when it is run by hand.
void Limit(pid_t pid) {
    const rlimit memory{MetafileDecoderMemoryBytes, MetafileDecoderMemoryBytes};
    // At the soft limit the decoder gets SIGXCPU, which SignalName reports as used-up time; if it
    // survives that, the hard limit one second later kills it.
    const rlimit time{MetafileDecoderCpuSeconds, MetafileDecoderCpuSeconds + 1};
    const rlimit noCore{0, 0};
#if !defined(__SANITIZE_ADDRESS__)
    prlimit(pid, RLIMIT_AS, &memory, nullptr);
#else
    static_cast<void>(memory); // the sanitizer reserves terabytes of address space
#endif
    prlimit(pid, RLIMIT_CPU, &time, nullptr);
    prlimit(pid, RLIMIT_CORE, &noCore, nullptr);
}

// Owns the process until its status is collected. After that pid_ is -1, so the destructor cannot
// signal a number the system may have given to another process.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // A decoder abandoned on an error is not left behind.
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait(0);
        }
    }
    pid_t Pid() const { return pid_; }
    // The wait status once it ended; -1 while it runs, if not blocking.
    int Wait(int options) {
        int status = 0;
        pid_t ended;
        do
            ended = waitpid(pid_, &status, options);
        while (ended < 0 && errno == EINTR);
        // When waitpid itself fails, for instance because the host ignores SIGCHLD and the system
        // reaps its children, no status can be had. It is then reported as 0, a plain exit with
        // code 0, and the answer still has to pass the greeting check.
        if (ended == pid_ || ended < 0) {
            pid_ = -1;
            return ended < 0 ? 0 : status;
        }
        return -1;
    }
    // Leaves pid_ set, so the destructor still reaps the process.
    void Kill() { kill(pid_, SIGKILL); }

private:
    pid_t pid_;
};

QString SignalName(int signal) {
    switch (signal) {
    case SIGSYS:
        return QStringLiteral("was stopped by its sandbox (signal %1)").arg(signal);
    case SIGXCPU:
        return QStringLiteral("used up its %1 s of processor time").arg(MetafileDecoderCpuSeconds);
    case SIGKILL:
        return QStringLiteral("was killed (signal %1)").arg(signal);
    default:
        return QStringLiteral("crashed (signal %1)").arg(signal);
    }
}

// Keeps the first line alone: "bad record\nmore" becomes ": bad record", and blank output adds
// nothing to the message.
QString Complaint(const QByteArray& complaints) {
    const QString text = QString::fromLocal8Bit(complaints).trimmed();
    const QString first = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    return first.isEmpty() ? QString() : QStringLiteral(": ") + first;
}

} // namespace

QString MetafileDecoderProgram() {
    const QByteArray given = qgetenv("SKELETONIZER_METAFILE_DECODER");
    if (!given.isEmpty())
        return QFile::decodeName(given);
    // The search runs once per process and its result is kept, whereas the environment variable
    // above is read again on each call.
    static const QString found = FindDecoder();
    return found;
}

QByteArray RunMetafileDecoder(const QString& program, const QStringList& arguments,
                              const QByteArray& input, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    // One deadline covers the start, the transfer and the exit. The steady clock keeps it
    // unaffected by changes to the system time.
    const Clock::time_point deadline = Clock::now() + timeout;
    Channel toDecoder = MakeInputSocket();
    Channel answer = MakePipe();
    Channel complaints = MakePipe();
    // Child takes the process over at once, so that any later exception kills and reaps it.
    Child child(Spawn(program, arguments, toDecoder, answer, complaints));
    Limit(child.Pid());
    // Our copies of the decoder's ends have to go: a pipe reaches its end only when the last
    // writer has closed, and the loop below would otherwise run into the deadline.
    toDecoder.theirs.Close();
    answer.theirs.Close();
    complaints.theirs.Close();

    const auto timedOut = [&] {
        child.Kill();
        Fail(QStringLiteral("did not finish within %1 s")
                 .arg(std::chrono::duration<double>(timeout).count()));
    };
    const auto remaining = [&] {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Held at 0 or above because poll takes a negative timeout as endless. Fractions are cut
        // off, so less than a millisecond left counts as time run out.
        return static_cast<int>(std::max<long long>(0, left.count()));
    };

    QByteArray output;
    QByteArray complained;
    qsizetype sent = 0;
    // Closing the socket is how the decoder learns that its input has ended; empty input ends
    // before the loop starts.
    if (input.isEmpty())
        toDecoder.ours.Close();
    // Sending and receiving share one loop because the decoder may write before it has read
    // everything; sending all the input first could leave both sides blocked on full buffers. The
    // loop ends when both outputs have closed, even with input left unsent. Closed descriptors are
    // -1, which poll skips.
    while (answer.ours.Get() >= 0 || complaints.ours.Get() >= 0) {
        pollfd fds[3] = {{toDecoder.ours.Get(), POLLOUT, 0},
                         {answer.ours.Get(), POLLIN, 0},
                         {complaints.ours.Get(), POLLIN, 0}};
        const int left = remaining();
        if (left == 0)
            timedOut();
        if (poll(fds, 3, left) < 0) {
            if (errno == EINTR)
                continue;
            Fail(QStringLiteral("could not be followed (%1)").arg(SystemReason(errno)));
        }
        // Any event counts, since poll also reports hang-ups and errors that were not asked for;
        // the call that follows finds out which it was.
        if (fds[0].revents != 0) {
            // POLLOUT promises room for some bytes, not for the whole rest. MSG_DONTWAIT therefore
            // sends what fits, and sent marks where the next round goes on.
            const ssize_t wrote =
                send(toDecoder.ours.Get(), input.constData() + sent,
                     static_cast<std::size_t>(input.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (wrote > 0)
                sent += wrote;
            // A decoder that stops reading has its answer judged below.
            if (sent == input.size() || (wrote < 0 && errno != EAGAIN && errno != EINTR))
                toDecoder.ours.Close();
        }
        char buffer[1 << 16];
        for (int i = 1; i < 3; ++i) {
            if (fds[i].revents == 0)
                continue;
            Descriptor& from = i == 1 ? answer.ours : complaints.ours;
            const ssize_t got = read(from.Get(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            // A read error closes the stream just as its end does; the exit status and the
            // greeting then decide about the answer.
            if (got <= 0) {
                from.Close();
                continue;
            }
            if (i == 2) {
                // Text beyond the limit is read and dropped, so a talkative decoder does not stall
                // on a full pipe. With 1000 bytes held and 500 read, 24 are kept.
                complained.append(buffer,
                                  std::min<qsizetype>(got, MaxComplaint - complained.size()));
                continue;
            }
            output.append(buffer, got);
            // Checked after appending, so the answer can pass the limit by at most one buffer,
            // 65536 bytes, before the run is abandoned.
            if (static_cast<unsigned long long>(output.size()) > MetafileDecoderMaxAnswerBytes + 64)
                Fail(QStringLiteral("answered more than %1 MiB")
                         .arg(MetafileDecoderMaxAnswerBytes >> 20));
        }
    }
    // Still open if the decoder closed its outputs before taking all its input; closing it now
    // lets a decoder that is still reading come to an end.
    toDecoder.ours.Close();

    int status = -1;
    // The outputs can close before the process has gone. Asking without blocking, in pauses of at
    // most 5 ms, keeps the deadline in force for one that lingers.
    while ((status = child.Wait(WNOHANG)) < 0) {
        if (remaining() == 0)
            timedOut();
        poll(nullptr, 0, std::min(remaining(), 5));
    }
    if (WIFSIGNALED(status))
        Fail(SignalName(WTERMSIG(status)));
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    switch (code) {
    case MetafileDecoderExit::Decoded:
        break;
    case MetafileDecoderExit::OutOfMemory:
        Fail(QStringLiteral("ran out of its %1 MiB of memory")
                 .arg(MetafileDecoderMemoryBytes >> 20));
    case MetafileDecoderExit::NoSandbox:
        Fail(QStringLiteral("could not confine itself") + Complaint(complained));
    default:
        Fail(QStringLiteral("failed (exit status %1)").arg(code) + Complaint(complained));
    }
    // Borrows the constant's bytes without copying them; the - 1 leaves out its closing zero.
    const QByteArray greeting =
        QByteArray::fromRawData(MetafileDecoderGreeting, sizeof MetafileDecoderGreeting - 1);
    if (!output.startsWith(greeting))
        Fail(QStringLiteral("gave an answer that is not a drawing"));
    return output.mid(greeting.size());
}

MetafilePlacement PlacementOf(const MetafileHeader& header) {
    MetafilePlacement placement;
    placement.width = header.size.width();
    placement.height = header.size.height();
    placement.frameLeft = header.logicalFrame.x();
    placement.frameTop = header.logicalFrame.y();
    placement.frameWidth = header.logicalFrame.width();
    placement.frameHeight = header.logicalFrame.height();
    placement.unitsPerInch = header.unitsPerInch;
    return placement;
}

QByteArray DecodeMetafileToSvg(const QByteArray& metafile, const MetafileHeader& header) {
    const MetafilePlacement placement = PlacementOf(header);
    QStringList arguments;
    const auto number = [](int value) { return QString::number(value); };
    if (header.format == MetafileHeader::Format::Enhanced) {
        // Number and order must match the fields table in the decoder's main, which takes two
        // numbers for emf and seven for wmf and refuses other counts.
        arguments << QStringLiteral("emf") << number(placement.width) << number(placement.height);
    } else {
        arguments << QStringLiteral("wmf") << number(placement.width) << number(placement.height)
                  << number(placement.frameLeft) << number(placement.frameTop)
                  << number(placement.frameWidth) << number(placement.frameHeight)
                  << number(placement.unitsPerInch);
    }
    return RunMetafileDecoder(MetafileDecoderProgram(), arguments, metafile,
                              std::chrono::seconds(MetafileDecoderWallSeconds));
}
