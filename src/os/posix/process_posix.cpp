// POSIX stand-in for Windows process creation: posix_spawn (fork and exec for a program left
// running), creation flags accepted and ignored.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>

#include "os/env.hpp"
#include "os/fs.hpp"
#include "os/path_list.hpp"
#include "os/process.hpp"

extern char** environ;

namespace brimor::os {

namespace {

struct Env {
    std::vector<std::string> storage;
    std::vector<char*> ptrs;
};

Env build_env(const std::vector<std::pair<std::string, std::string>>& added) {
    std::map<std::string, std::string> vars;
    std::vector<std::string> order;
    for (char** e = environ; e && *e; ++e) {
        std::string kv = *e;
        auto eq = kv.find('=');
        if (eq == std::string::npos) continue;
        auto k = kv.substr(0, eq);
        if (!vars.contains(k)) order.push_back(k);
        vars[k] = kv.substr(eq + 1);
    }
    for (auto& [k, v] : added) {
        if (!vars.contains(k)) order.push_back(k);
        vars[k] = v;
    }
    Env env;
    for (auto& k : order) env.storage.push_back(k + "=" + vars[k]);
    for (auto& s : env.storage) env.ptrs.push_back(s.data());
    env.ptrs.push_back(nullptr);
    return env;
}

// As the Windows layer: a NUL would end the argument early in exec's C strings, so it is refused.
constexpr const char* kNulInArgument = "nul byte found in provided data";

bool holds_nul(const std::vector<std::string>& args) {
    for (auto& a : args)
        if (a.find('\0') != std::string::npos) return true;
    return false;
}

std::int32_t exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Spawns with stdin on /dev/null and the given stdout/stderr descriptors (-1: /dev/null), or
// with this program's own three when the options say they are inherited.
Result<pid_t> spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const ProcessOptions& opt, int out_fd, int err_fd, bool new_group) {
    if (holds_nul(args)) return fail(kNulInArgument);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (!opt.inherit_std_handles) {
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        if (out_fd >= 0) posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
        else posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        if (err_fd >= 0) posix_spawn_file_actions_adddup2(&fa, err_fd, 2);
        else posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    }
    if (opt.cwd) posix_spawn_file_actions_addchdir_np(&fa, opt.cwd->c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (new_group) flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setflags(&attr, flags);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    if (new_group) posix_spawnattr_setpgroup(&attr, 0);

    std::vector<std::string> argv_s;
    argv_s.push_back(program.string());
    for (auto& a : args) argv_s.push_back(a);
    std::vector<char*> argv;
    for (auto& s : argv_s) argv.push_back(s.data());
    argv.push_back(nullptr);
    Env env = build_env(opt.env);

    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &fa, &attr, argv.data(), env.ptrs.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return fail(os_error_text(rc));
    return pid;
}

}  // namespace

Result<ProcessOutput> run_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                                  const ProcessOptions& opt) {
    // posix_spawn reports a missing program only through the child; check first so a start
    // failure is an error text, as CreateProcess gives.
    if (::access(program.c_str(), X_OK) != 0) return fail(os_error_text(errno));
    if (opt.cwd && !is_dir(*opt.cwd)) return fail(os_error_text(ENOENT));
    int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    const bool capture_out = opt.capture_stdout && !opt.inherit_std_handles;
    const bool capture_err = opt.capture_stderr && !opt.inherit_std_handles;
    if (capture_out && ::pipe2(out_pipe, O_CLOEXEC) != 0) return fail(os_error_text(errno));
    if (capture_err && ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        int e = errno;
        if (out_pipe[0] >= 0) { ::close(out_pipe[0]); ::close(out_pipe[1]); }
        return fail(os_error_text(e));
    }
    auto pid = spawn(program, args, opt, out_pipe[1], err_pipe[1], false);
    if (out_pipe[1] >= 0) ::close(out_pipe[1]);
    if (err_pipe[1] >= 0) ::close(err_pipe[1]);
    if (!pid) {
        if (out_pipe[0] >= 0) ::close(out_pipe[0]);
        if (err_pipe[0] >= 0) ::close(err_pipe[0]);
        return fail(pid.error());
    }
    ProcessOutput result;
    struct pollfd fds[2];
    std::string* sinks[2] = {&result.out, &result.err};
    int nfds = 0;
    int map[2];
    if (out_pipe[0] >= 0) { fds[nfds] = {out_pipe[0], POLLIN, 0}; map[nfds++] = 0; }
    if (err_pipe[0] >= 0) { fds[nfds] = {err_pipe[0], POLLIN, 0}; map[nfds++] = 1; }
    int open_count = nfds;
    char buf[65536];
    while (open_count > 0) {
        int r = ::poll(fds, nfds, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < nfds; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[map[i]]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    int status = 0;
    while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {}
    result.exit_code = exit_code_of(status);
    return result;
}

std::filesystem::path current_exe_dir() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::filesystem::path(std::string(buf, static_cast<std::size_t>(n))).parent_path();
}

std::optional<std::filesystem::path> resolve_bare_program(std::string_view bare_name) {
    std::string file = std::string(bare_name) + ".exe";
    auto exe_dir = current_exe_dir();
    if (!exe_dir.empty() && ::access((exe_dir / file).c_str(), X_OK) == 0) return exe_dir / file;
    if (auto path = env_var("PATH")) {
        for (auto& dir : split_paths(*path)) {
            if (dir.empty()) continue;
            auto candidate = std::filesystem::path(dir) / file;
            if (is_file(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
    }
    return std::nullopt;
}

Result<ProcessOutput> run_bare(std::string_view bare_name, const std::vector<std::string>& args,
                               const ProcessOptions& options) {
    auto program = resolve_bare_program(bare_name);
    if (!program) return fail(os_error_text(ENOENT));
    return run_process(*program, args, options);
}

Status spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                      std::uint32_t /*creation_flags*/) {
    if (holds_nul(args)) return fail(kNulInArgument);
    // Started directly, as CreateProcess does, so a program that cannot be executed (a folder, a
    // file that is not a program) is an error text. A middle child starts it and exits at once:
    // the program, re-parented to init, leaves no unreaped child behind, and its exec error comes
    // back through a pipe that closes on a successful exec.
    std::vector<std::string> argv_s{program.string()};
    for (auto& a : args) argv_s.push_back(a);
    std::vector<char*> argv;
    for (auto& s : argv_s) argv.push_back(s.data());
    argv.push_back(nullptr);
    char** envp = environ;

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return fail(os_error_text(errno));
    pid_t middle = ::fork();
    if (middle < 0) {
        int e = errno;
        ::close(report[0]);
        ::close(report[1]);
        return fail(os_error_text(e));
    }
    if (middle == 0) {
        // Only async-signal-safe calls from here on: the parent may have other threads.
        ::close(report[0]);
        pid_t child = ::fork();
        if (child > 0) ::_exit(0);
        if (child == 0) {
            // Handlers are reset by exec; ignored signals and the mask would be inherited.
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execve(argv[0], argv.data(), envp);
        }
        int e = errno;  // of the fork or of the exec
        [[maybe_unused]] auto n = ::write(report[1], &e, sizeof e);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {}
    int exec_errno = 0;
    ssize_t got;
    while ((got = ::read(report[0], &exec_errno, sizeof exec_errno)) < 0 && errno == EINTR) {}
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof exec_errno)) return fail(os_error_text(exec_errno));
    return {};
}

}  // namespace brimor::os
