#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Runs a program as a child process and collects what it printed. When this
// process is root, an unprivileged child drops to uid and gid 65534
// ("nobody", no supplementary groups) before it starts the program, so that
// file permissions really hold for it; otherwise it runs as this user. The
// program file and every path it uses must be reachable for that user.

struct TChildOutcome {
  bool exited = false;  // ended by exit, not by a signal or the time limit
  int code = -1;        // its exit code
  int signal = 0;       // the signal that ended it, 0 when none did
  std::string out, err;
};

// Changes to this process's environment for the child (nullopt removes a
// variable).
using TChildEnvironment = std::map<std::string, std::optional<std::string>>;

// One child process, started by the constructor (throws std::runtime_error
// when it cannot be), which returns once the child has run the program (or
// ended before). The destructor kills it when it still runs.
class TChild {
 public:
  struct TOptions {
    bool unprivileged = false;
    // Blocked in the child from its first instruction on; pending signals
    // stay pending until the program unblocks them.
    std::vector<int> blockedSignals;
    // Ignored when the program starts, as nohup leaves SIGHUP and a shell's
    // background job SIGINT.
    std::vector<int> ignoredSignals;
    // The program's open-file limit (soft and hard); 0 leaves it.
    unsigned fileLimit = 0;
    // What the program writes to stderr: collected (TChildOutcome::err), a
    // pipe whose reader has gone, or a closed descriptor.
    enum class TStderr { Collected, ReaderGone, Closed } stderrTo = TStderr::Collected;
  };
  TChild(const std::string& program, const std::vector<std::string>& arguments,
         const TChildEnvironment& environment, const TOptions& options);
  ~TChild();
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;

  pid_t Pid() const { return FPid; }
  // Whether the child catches, or ignores, every one of these signals by now.
  bool Catches(std::initializer_list<int> wanted) const;
  bool Ignores(std::initializer_list<int> wanted) const;
  void Signal(int signal) const;
  // Whether it still runs; reaps it once it has ended.
  bool Running();
  // Collects its output until it ends; a child still running after
  // timeoutSeconds is killed.
  TChildOutcome Wait(int timeoutSeconds);

 private:
  // The signals of one mask line of /proc/<pid>/status ("SigCgt:").
  bool InMask(const char* field, std::initializer_list<int> wanted) const;

  pid_t FPid = -1;
  int FOut = -1, FErr = -1;
  bool FReaped = false;
  int FStatus = 0;
};

// A child as above, unprivileged, waited for at once.
TChildOutcome RunUnprivilegedChild(const std::string& program,
                                   const std::vector<std::string>& arguments,
                                   const TChildEnvironment& environment, int timeoutSeconds);

// The uid RunUnprivilegedChild's programs run as.
unsigned UnprivilegedUid();

// GiveToUnprivileged (tests/settings/testfiles.h) hands a path to that user.
