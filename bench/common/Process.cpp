// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace bench {

// Starts programs in a home of their own and samples them through /proc. spawn takes the
// environment programEnvironment builds, and the pid it returns belongs to the caller until stop
// kills and reaps it. The /proc samplers read through this function, whose empty string for an
// unreadable file becomes -1 or 0 further up, so a process ending midway throws nothing here.
std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string baseName(const std::string &path)
{
    return fs::path(path).filename().string();
}

ScratchFolder::ScratchFolder(const std::string &prefix)
{
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp overwrites the X's in place, so pattern holds the real name afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    dir = pattern;
}

ScratchFolder::~ScratchFolder()
{
    if (keep)
        return;
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
}

std::vector<std::string> programEnvironment(const std::string &home, const std::string &display)
{
    fs::create_directories(home + "/config");
    fs::create_directories(home + "/runtime");
    ::chmod((home + "/runtime").c_str(), 0700);
    return {
        "PATH=/usr/local/bin:/usr/bin:/bin",
        "DISPLAY=" + display,
        "HOME=" + home,
        "XDG_CONFIG_HOME=" + home + "/config",
        "XDG_RUNTIME_DIR=" + home + "/runtime",
        "LANG=C.UTF-8",
        "QT_QPA_PLATFORM=xcb",
    };
}

pid_t spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env, const std::string &log,
            int stdoutFd, Clock::time_point *forked)
{
    // Both pointer arrays are built before the fork, so the child allocates nothing. They borrow
    // the callers' strings, which outlive execve.
    std::vector<char *> a;
    for (const std::string &s : argv)
        a.push_back(const_cast<char *>(s.c_str()));
    a.push_back(nullptr);
    std::vector<char *> e;
    for (const std::string &s : env)
        e.push_back(const_cast<char *>(s.c_str()));
    e.push_back(nullptr);
    // Close-on-exec drops this descriptor in the program; the dup2 copies on 1 and 2 don't inherit
    // the flag and stay open.
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (forked)
        *forked = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (out >= 0) {
            ::dup2(stdoutFd >= 0 ? stdoutFd : out, 1);
            ::dup2(out, 2);
        }
        ::execve(a[0], a.data(), e.data());
        // Reached only when execve fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // Saved because close may overwrite the errno the caller is promised.
    const int forkError = errno;
    if (out >= 0)
        ::close(out);
    errno = forkError;
    return pid;
}

void stop(pid_t pid)
{
    // kill would take 0 as the whole process group and -1 as every process it may signal.
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

long statusKb(const std::string &file, const char *key)
{
    std::istringstream in(readFile(file));
    std::string line;
    const size_t n = std::strlen(key);
    // The key must start the line, so "voluntary_ctxt_switches:" doesn't match the "nonvoluntary"
    // line.
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0)
            return std::atol(line.c_str() + n);
    return -1;
}

long statTicks(const std::string &file)
{
    const std::string s = readFile(file);
    // The command name may itself contain spaces or parentheses, so the last one ends it.
    const size_t close = s.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream in(s.substr(close + 2));
    std::vector<std::string> f;
    std::string tok;
    while (in >> tok)
        f.push_back(tok);
    // After the command: state is field 3; utime and stime are 14 and 15.
    if (f.size() < 13)
        return -1;
    return std::atol(f[11].c_str()) + std::atol(f[12].c_str());
}

std::map<int, ThreadSample> sampleThreads(pid_t pid)
{
    std::map<int, ThreadSample> out;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        const std::string dir = entry.path().string();
        ThreadSample s;
        s.name = readFile(dir + "/comm");
        if (!s.name.empty() && s.name.back() == '\n')
            s.name.pop_back();
        const long vol = statusKb(dir + "/status", "voluntary_ctxt_switches:");
        s.involuntary = statusKb(dir + "/status", "nonvoluntary_ctxt_switches:");
        if (vol < 0 || s.involuntary < 0)
            continue; // ended meanwhile
        s.switches = vol + s.involuntary;
        s.ticks = statTicks(dir + "/stat");
        // atoll stops at the first blank, which leaves schedstat's first number.
        s.runNs = std::atoll(readFile(dir + "/schedstat").c_str());
        out[std::stoi(entry.path().filename().string())] = s;
    }
    return out;
}

} // namespace bench
