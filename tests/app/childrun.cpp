#include "tests/app/childrun.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace {

constexpr unsigned kNobody = 65534;

// Does a single read, so that after poll has reported the descriptor it does not block. End of
// file or an error clears open; EINTR leaves it set, and the caller's loop tries again.
void ReadInto(int fd, std::string& text, bool& open) {
  char chunk[4096];
  const ssize_t n = ::read(fd, chunk, sizeof chunk);
  if (n > 0) {
    text.append(chunk, static_cast<size_t>(n));
  } else if (n == 0 || errno != EINTR) {
    open = false;
  }
}

}  // namespace

unsigned UnprivilegedUid() {
  return ::geteuid() == 0 ? kNobody : ::geteuid();
}

TChild::TChild(const std::string& program, const std::vector<std::string>& arguments,
               const TChildEnvironment& environment, const TOptions& options) {
  // Everything the child needs is made before the fork: after it, only
  // calls that are safe in a child of a threaded process.
  std::vector<std::string> variables;
  for (char** v = environ; *v; ++v) {
    const std::string entry = *v;
    if (!environment.count(entry.substr(0, entry.find('=')))) variables.push_back(entry);
  }
  for (const auto& [name, value] : environment)
    if (value) variables.push_back(name + "=" + *value);
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const bool drop = options.unprivileged && ::geteuid() == 0;
  static const char kDropFailed[] = "cannot drop to uid 65534\n";
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int s : options.blockedSignals) sigaddset(&blocked, s);

  int outFds[2], errFds[2], execFds[2];
  if (::pipe2(outFds, O_CLOEXEC) != 0 || ::pipe2(errFds, O_CLOEXEC) != 0 ||
      ::pipe2(execFds, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  // Held from before the fork, so that a signal sent at once cannot reach
  // the child before its mask is set.
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &blocked, &before);
  FPid = ::fork();
  if (FPid != 0) ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (FPid < 0) throw std::runtime_error("fork failed");
  if (FPid == 0) {
    ::dup2(outFds[1], STDOUT_FILENO);
    if (options.stderrTo == TOptions::TStderr::Closed) {
      ::close(STDERR_FILENO);
    } else {
      ::dup2(errFds[1], STDERR_FILENO);
    }
    if (drop &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      (void)!::write(STDERR_FILENO, kDropFailed, sizeof kDropFailed - 1);
      ::_exit(126);
    }
    // Only the standard descriptors reach the program, as from a launcher;
    // the exec closes the rest (the exec pipe's write end among them).
    ::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
    for (int signal : options.ignoredSignals) ::signal(signal, SIG_IGN);
    if (options.fileLimit != 0) {
      const rlimit limit{options.fileLimit, options.fileLimit};
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    ::sigprocmask(SIG_SETMASK, &blocked, nullptr);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(outFds[1]);
  ::close(errFds[1]);
  FOut = outFds[0];
  FErr = errFds[0];
  if (options.stderrTo != TOptions::TStderr::Collected) {
    ::close(FErr);
    FErr = -1;
  }
  // The exec closes the last write end: until then the child is a copy of
  // this test, with its signal handlers, so nothing may be sent to it yet.
  ::close(execFds[1]);
  char ignored;
  while (::read(execFds[0], &ignored, 1) < 0 && errno == EINTR) {
  }
  ::close(execFds[0]);
}

TChild::~TChild() {
  if (Running()) {
    ::kill(FPid, SIGKILL);
    Wait(10);
  }
  if (FOut >= 0) ::close(FOut);
  if (FErr >= 0) ::close(FErr);
}

bool TChild::InMask(const char* field, std::initializer_list<int> wanted) const {
  std::ifstream status("/proc/" + std::to_string(FPid) + "/status");
  const std::string prefix = field;
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(prefix.size()), nullptr, 16);
    for (int s : wanted)
      if (!(mask & (1ull << (s - 1)))) return false;
    return true;
  }
  return false;
}

bool TChild::Catches(std::initializer_list<int> wanted) const {
  return InMask("SigCgt:", wanted);
}

bool TChild::Ignores(std::initializer_list<int> wanted) const {
  return InMask("SigIgn:", wanted);
}

void TChild::Signal(int signal) const {
  if (!FReaped) ::kill(FPid, signal);
}

bool TChild::Running() {
  if (FReaped) return false;
  if (::waitpid(FPid, &FStatus, WNOHANG) == FPid) FReaped = true;
  return !FReaped;
}

TChildOutcome TChild::Wait(int timeoutSeconds) {
  TChildOutcome outcome;
  bool outOpen = FOut >= 0, errOpen = FErr >= 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  bool killed = false;
  while (outOpen || errOpen) {
    // poll skips a negative descriptor, so a stream that has ended no longer wakes the loop. The
    // 200 ms limit lets the deadline be checked while the child is silent.
    pollfd fds[2] = {{outOpen ? FOut : -1, POLLIN, 0}, {errOpen ? FErr : -1, POLLIN, 0}};
    const int ready = ::poll(fds, 2, 200);
    if (ready > 0) {
      if (fds[0].revents) ReadInto(FOut, outcome.out, outOpen);
      if (fds[1].revents) ReadInto(FErr, outcome.err, errOpen);
    }
    if (!killed && std::chrono::steady_clock::now() > deadline) {
      Signal(SIGKILL);
      killed = true;
    }
  }
  if (!FReaped) {
    while (::waitpid(FPid, &FStatus, 0) < 0 && errno == EINTR) {
    }
    FReaped = true;
  }
  // Once the time limit has struck, exited is false even if the child ended by itself just before
  // the kill; code then still holds its exit code.
  outcome.exited = !killed && WIFEXITED(FStatus);
  outcome.code = WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : -1;
  outcome.signal = WIFSIGNALED(FStatus) ? WTERMSIG(FStatus) : 0;
  return outcome;
}

TChildOutcome RunUnprivilegedChild(const std::string& program,
                                   const std::vector<std::string>& arguments,
                                   const TChildEnvironment& environment, int timeoutSeconds) {
  TChild child(program, arguments, environment,
               {.unprivileged = true,
                .blockedSignals = {},
                .ignoredSignals = {},
                .fileLimit = 0,
                .stderrTo = TChild::TOptions::TStderr::Collected});
  return child.Wait(timeoutSeconds);
}
