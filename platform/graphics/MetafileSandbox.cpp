#include "graphics/MetafileSandbox.h"

#include "graphics/MetafileDecoding.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <linux/landlock.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

std::string Reason(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error) + "\n";
}

// The converters turn text into UTF-8 through iconv, which loads a shared
// object per character set on first use; loaded now, they need no
// executable mapping later. The descriptors stay open so that they stay.
void LoadCharacterSets() {
    for (const char* set : {"UTF-16LE", "UTF-32LE", "LATIN1"}) {
        iconv_open("UTF-8", set);
        iconv_open(set, "UTF-8");
    }
}

std::string SetLimits() {
    const rlimit noCore{0, 0};
    const rlimit noFileWritten{0, 0};
    const rlimit time{MetafileDecoderCpuSeconds, MetafileDecoderCpuSeconds + 1};
    if (setrlimit(RLIMIT_CORE, &noCore) != 0 || setrlimit(RLIMIT_FSIZE, &noFileWritten) != 0 ||
        setrlimit(RLIMIT_CPU, &time) != 0)
        return Reason("setrlimit", errno);
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizer reserves terabytes of address space up front.
    const rlimit memory{MetafileDecoderMemoryBytes, MetafileDecoderMemoryBytes};
    rlimit current{};
    if (getrlimit(RLIMIT_AS, &current) == 0 && current.rlim_cur > MetafileDecoderMemoryBytes &&
        setrlimit(RLIMIT_AS, &memory) != 0)
        return Reason("setrlimit", errno);
#endif
    return {};
}

class Filter {
public:
    // Whatever is not allowed below ends the process at once: a converter
    // that asks for a socket, a process or a program has been taken over.
    Filter() : context_(seccomp_init(SCMP_ACT_KILL_PROCESS)) {}
    ~Filter() { seccomp_release(context_); }
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    bool Valid() const { return context_ != nullptr; }
    template <typename... Conditions> void Allow(int call, Conditions... conditions) {
        Add(SCMP_ACT_ALLOW, call, conditions...);
    }
    template <typename... Conditions> void Refuse(int call, int error, Conditions... conditions) {
        Add(SCMP_ACT_ERRNO(static_cast<std::uint32_t>(error)), call, conditions...);
    }
    int Error() const { return error_; }
    int Load() { return error_ != 0 ? error_ : -seccomp_load(context_); }

private:
    template <typename... Conditions>
    void Add(std::uint32_t action, int call, Conditions... conditions) {
        const int result = seccomp_rule_add(
            context_, action, call, static_cast<unsigned>(sizeof...(conditions)), conditions...);
        if (result != 0 && error_ == 0)
            error_ = -result;
    }

    scmp_filter_ctx context_;
    int error_ = 0;
};

// libseccomp's SCMP_A0 and SCMP_CMP are C compound literals.
scmp_arg_cmp Compare(unsigned argument, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0) {
    return scmp_arg_cmp{argument, op, a, b};
}

constexpr scmp_datum_t Writing = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_TMPFILE;

int LoadFilter() {
    Filter filter;
    if (!filter.Valid())
        return ENOMEM;
    // Memory, never executable: nothing new is loaded after this.
    for (const int call : {SCMP_SYS(mmap), SCMP_SYS(mprotect)})
        filter.Allow(call, Compare(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
    for (const int call : {SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(brk), SCMP_SYS(madvise)})
        filter.Allow(call);
    // Standard input and the files below are read; only the answer and the
    // complaints are written.
    for (const int call :
         {SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(readv), SCMP_SYS(lseek), SCMP_SYS(close)})
        filter.Allow(call);
    for (const int call : {SCMP_SYS(write), SCMP_SYS(writev)}) {
        filter.Allow(call, Compare(0, SCMP_CMP_EQ, STDOUT_FILENO));
        filter.Allow(call, Compare(0, SCMP_CMP_EQ, STDERR_FILENO));
    }
    // libwmf reads the Ghostscript font map and the font files it names when
    // a metafile has text, and emf2svg may ask fontconfig: files are opened
    // for reading only. A try to write one fails as on a read-only file
    // system, so that a library saving a cache carries on.
    for (const int call : {SCMP_SYS(open), SCMP_SYS(openat)}) {
        const unsigned flags = call == SCMP_SYS(open) ? 1 : 2;
        filter.Allow(call, Compare(flags, SCMP_CMP_MASKED_EQ, Writing, 0));
        filter.Refuse(call, EACCES, Compare(flags, SCMP_CMP_MASKED_EQ, O_WRONLY, O_WRONLY));
        filter.Refuse(call, EACCES, Compare(flags, SCMP_CMP_MASKED_EQ, O_RDWR, O_RDWR));
        filter.Refuse(call, EACCES, Compare(flags, SCMP_CMP_MASKED_EQ, O_CREAT, O_CREAT));
        filter.Refuse(call, EACCES, Compare(flags, SCMP_CMP_MASKED_EQ, O_TRUNC, O_TRUNC));
        filter.Refuse(call, EACCES, Compare(flags, SCMP_CMP_MASKED_EQ, O_APPEND, O_APPEND));
    }
    for (const int call :
         {SCMP_SYS(creat),     SCMP_SYS(mkdir),    SCMP_SYS(mkdirat),   SCMP_SYS(unlink),
          SCMP_SYS(unlinkat),  SCMP_SYS(rmdir),    SCMP_SYS(rename),    SCMP_SYS(renameat),
          SCMP_SYS(renameat2), SCMP_SYS(link),     SCMP_SYS(linkat),    SCMP_SYS(symlink),
          SCMP_SYS(symlinkat), SCMP_SYS(chmod),    SCMP_SYS(fchmod),    SCMP_SYS(fchmodat),
          SCMP_SYS(utimensat), SCMP_SYS(truncate), SCMP_SYS(ftruncate), SCMP_SYS(flock)})
        filter.Refuse(call, EACCES);
    for (const int call : {SCMP_SYS(fstat), SCMP_SYS(stat), SCMP_SYS(lstat), SCMP_SYS(newfstatat),
                           SCMP_SYS(statx), SCMP_SYS(statfs), SCMP_SYS(fstatfs), SCMP_SYS(access),
                           SCMP_SYS(faccessat), SCMP_SYS(faccessat2), SCMP_SYS(readlink),
                           SCMP_SYS(readlinkat), SCMP_SYS(getdents64), SCMP_SYS(getcwd)})
        filter.Allow(call);
    filter.Allow(SCMP_SYS(fcntl), Compare(1, SCMP_CMP_EQ, F_GETFD));
    filter.Allow(SCMP_SYS(fcntl), Compare(1, SCMP_CMP_EQ, F_SETFD));
    filter.Allow(SCMP_SYS(fcntl), Compare(1, SCMP_CMP_EQ, F_GETFL));
    filter.Refuse(SCMP_SYS(ioctl), ENOTTY);
    // What the C library does on its own: time, locks, randomness for its
    // tables, the machine's memory for sorting, and abort() for itself.
    for (const int call :
         {SCMP_SYS(clock_gettime), SCMP_SYS(gettimeofday), SCMP_SYS(time), SCMP_SYS(futex),
          SCMP_SYS(getrandom), SCMP_SYS(sysinfo), SCMP_SYS(uname), SCMP_SYS(getpid),
          SCMP_SYS(gettid), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigaction),
          SCMP_SYS(rt_sigreturn), SCMP_SYS(sched_yield), SCMP_SYS(exit), SCMP_SYS(exit_group)})
        filter.Allow(call);
    // Limits may be read, not changed.
    filter.Allow(SCMP_SYS(prlimit64), Compare(0, SCMP_CMP_EQ, 0), Compare(2, SCMP_CMP_EQ, 0));
    const auto self = static_cast<scmp_datum_t>(getpid());
    filter.Allow(SCMP_SYS(tgkill), Compare(0, SCMP_CMP_EQ, self));
    filter.Allow(SCMP_SYS(kill), Compare(0, SCMP_CMP_EQ, self));
    return filter.Load();
}

// What the converters may read: their font tables and the fonts the system
// and the user have. Nothing else, the user's files least of all; the
// system call filter already refuses every write.
std::string RestrictReading() {
    const long abi =
        syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1)
        return {}; // a kernel without Landlock: the filter alone
    constexpr std::uint64_t Reading = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
    landlock_ruleset_attr ruleset{};
    ruleset.handled_access_fs = Reading;
    const long fd = syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset, 0);
    if (fd < 0)
        return Reason("landlock_create_ruleset", errno);
    const auto rules = static_cast<int>(fd);
    std::vector<std::string> readable = {"/usr", "/etc/fonts", "/var/cache/fontconfig",
                                         "/var/lib/ghostscript"};
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        for (const char* fonts : {"/.fonts", "/.local/share/fonts", "/.cache/fontconfig"})
            readable.push_back(home + std::string(fonts));
    for (const std::string& path : readable) {
        const int folder = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            continue; // absent here
        landlock_path_beneath_attr beneath{Reading, folder};
        const long added =
            syscall(SYS_landlock_add_rule, rules, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0);
        const int error = errno;
        close(folder);
        if (added != 0) {
            close(rules);
            return Reason("landlock_add_rule", error);
        }
    }
    const long restricted = syscall(SYS_landlock_restrict_self, rules, 0);
    const int error = errno;
    close(rules);
    return restricted == 0 ? std::string() : Reason("landlock_restrict_self", error);
}

} // namespace

std::string EnterMetafileSandbox() {
    // Descriptors the caller forgot to close are none of the decoder's
    // business.
    close_range(STDERR_FILENO + 1, ~0U, 0);
    LoadCharacterSets();
    if (std::string refusal = SetLimits(); !refusal.empty())
        return refusal;
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return Reason("prctl", errno);
    if (std::string refusal = RestrictReading(); !refusal.empty())
        return refusal;
    if (const int error = LoadFilter(); error != 0)
        return Reason("seccomp", error);
    return {};
}
