// Runs a program (no shell) with optional standard input and collects its
// output (standard output and error together): how the tests act as other clients of the secret store.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

struct CommandResult {
    // Stays -1 when a pipe or the spawn fails.
    int status = -1;
    std::string out;
};

// Writes all the input, closes that pipe so the child sees its end, reads until the output ends,
// then collects the exit status. args needs at least the program's name.
inline CommandResult run_command(const std::vector<std::string>& args, const std::string& input = {},
                                 const std::vector<std::string>& extra_env = {}) {
    CommandResult result;
    int in[2], out[2];
    // Close-on-exec keeps the pipes' original descriptors out of the child; the dup2 copies at 0,
    // 1 and 2 stay open. A child that inherited in[1] would never see its input end.
    if (::pipe2(in, O_CLOEXEC) != 0) return result;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // secret-tool prints attributes on standard error: take both.
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    std::vector<std::string> argv_text = args;
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
    // Must come before the pointers are taken, as growing the vector may move the strings.
    env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // Searches PATH for the program and returns an error number instead of setting errno.
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(in[1]);
        ::close(out[0]);
        return result;
    }
    std::size_t written = 0;
    while (written < input.size()) {
        ssize_t n = ::write(in[1], input.data() + written, input.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    ::close(in[1]);
    char chunk[4096];
    // Ends once every write end is closed, which is why the parent has already closed its own
    // out[1].
    while (true) {
        ssize_t n = ::read(out[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.out.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {}
    // An exit code of 3 gives 3; a child killed by a signal gives -1.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}
