#include "graphics/MetafileSandbox.h"

#include "graphics/MetafileDecoding.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/landlock.h>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// One folder a process: ctest runs each case in a process of its own, two at a time.
const std::string Scratch =
    std::string(SCRATCH_FOLDER) + "/metafile-sandbox-test-" + std::to_string(getpid());

void Confine() {
    if (!EnterMetafileSandbox().empty())
        _exit(99);
}

// Asked before confinement, whose filter forbids the question.
const bool LandlockAvailable =
    syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) >= 1;

struct Attempt {
    const char* name;
    // Exits 0 when the sandbox refused it quietly; a forbidden call never
    // returns.
    void (*attempt)();
};

[[noreturn]] void ExitIf(bool refused) {
    _exit(refused ? 0 : 1);
}

class SandboxKillsTest : public testing::TestWithParam<Attempt> {};

TEST_P(SandboxKillsTest, ForAnythingButDecoding) {
    EXPECT_EXIT(
        {
            Confine();
            GetParam().attempt();
            _exit(1);
        },
        testing::KilledBySignal(SIGSYS), "");
}

INSTANTIATE_TEST_SUITE_P(
    Calls, SandboxKillsTest,
    testing::Values(Attempt{"Socket", [] { socket(AF_INET, SOCK_STREAM, 0); }},
                    Attempt{"LocalSocket", [] { socket(AF_UNIX, SOCK_STREAM, 0); }},
                    Attempt{"Program",
                            [] {
                                char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
                                execve("/bin/true", argv, environ);
                            }},
                    Attempt{"Process", [] { fork(); }},
                    Attempt{"Thread", [] { std::thread([] {}).join(); }},
                    Attempt{"ExecutableMemory",
                            [] {
                                mmap(nullptr, 4096, PROT_READ | PROT_EXEC,
                                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                            }},
                    Attempt{"WriteToAFileRead",
                            [] {
                                const int fd = open("/proc/self/status", O_RDONLY);
                                (void)!write(fd, "x", 1);
                            }},
                    Attempt{"SignalToAnother", [] { kill(getppid(), 0); }},
                    Attempt{"Trace", [] { ptrace(PTRACE_TRACEME, 0, nullptr, nullptr); }}),
    [](const auto& param) { return std::string(param.param.name); });

class SandboxRefusesTest : public testing::TestWithParam<Attempt> {};

TEST_P(SandboxRefusesTest, AsARestrictedSystemWould) {
    mkdir(Scratch.c_str(), 0700);
    std::ofstream(Scratch + "/existing") << "kept";
    EXPECT_EXIT(
        {
            Confine();
            GetParam().attempt();
        },
        testing::ExitedWithCode(0), "");
    std::ifstream kept(Scratch + "/existing");
    std::string content;
    kept >> content;
    EXPECT_EQ(content, "kept");
    struct stat status {};
    EXPECT_NE(stat((Scratch + "/created").c_str(), &status), 0) << "a file was created";
    unlink((Scratch + "/existing").c_str());
    rmdir(Scratch.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, SandboxRefusesTest,
    testing::Values(
        Attempt{"CreatingAFile",
                [] {
                    ExitIf(open((Scratch + "/created").c_str(), O_WRONLY | O_CREAT, 0600) < 0 &&
                           errno == EACCES);
                }},
        Attempt{
            "OpeningAFileForWriting",
            [] { ExitIf(open((Scratch + "/existing").c_str(), O_RDWR) < 0 && errno == EACCES); }},
        Attempt{"Truncating",
                [] {
                    ExitIf(open((Scratch + "/existing").c_str(), O_RDONLY | O_TRUNC) < 0 &&
                           errno == EACCES);
                }},
        Attempt{"Removing",
                [] { ExitIf(unlink((Scratch + "/existing").c_str()) < 0 && errno == EACCES); }},
        Attempt{"MakingAFolder",
                [] { ExitIf(mkdir((Scratch + "/created").c_str(), 0700) < 0 && errno == EACCES); }},
        Attempt{"NoCoreFile",
                [] {
                    rlimit limit{};
                    ExitIf(getrlimit(RLIMIT_CORE, &limit) == 0 && limit.rlim_max == 0);
                }},
        Attempt{"MemoryBeyondTheLimit",
                [] { ExitIf(std::malloc(MetafileDecoderMemoryBytes + (1 << 20)) == nullptr); }},
        // The converters read fonts; reading them is what the decoder may do.
        Attempt{"ReadingFonts", [] { ExitIf(open("/usr/share", O_RDONLY) >= 0); }},
        // Other files only on a kernel without Landlock.
        Attempt{"ReadingTheUsersFiles",
                [] {
                    const int fd = open((Scratch + "/existing").c_str(), O_RDONLY);
                    ExitIf(LandlockAvailable ? fd < 0 && errno == EACCES : fd >= 0);
                }}),
    [](const auto& param) { return std::string(param.param.name); });

std::string ProcFile(pid_t pid, const char* name) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/" + name);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The decoder itself is confined before it reads its input: waiting on its
// standard input, it is already under the filter and the limits.
TEST(MetafileDecoderProcessTest, IsConfinedBeforeItReadsItsInput) {
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char* const argv[] = {const_cast<char*>(DECODER_PATH), const_cast<char*>("emf"),
                          const_cast<char*>("1"), const_cast<char*>("1"), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, DECODER_PATH, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    int ended = 0;
    // Blocked in read(0, ...): system call 0 on descriptor 0.
    while (ProcFile(pid, "syscall").rfind("0 0x0 ", 0) != 0) {
        ASSERT_NE(waitpid(pid, &ended, WNOHANG), pid) << "the decoder ended before reading";
        usleep(1000);
    }

    const std::string status = ProcFile(pid, "status");
    const std::string limits = ProcFile(pid, "limits");
    close(input[1]);
    waitpid(pid, &ended, 0);

    EXPECT_NE(status.find("NoNewPrivs:\t1"), std::string::npos) << status;
    EXPECT_NE(status.find("Seccomp:\t2"), std::string::npos) << status;
    for (const char* limit : {"Max core file size        0 ", "Max file size             0 ",
                              "Max cpu time              20 "})
        EXPECT_NE(limits.find(limit), std::string::npos) << limits;
}

} // namespace
