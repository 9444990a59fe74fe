#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// Runs a program as a child process and collects what it printed. When this
// process is root, the child drops to uid and gid 65534 ("nobody", no
// supplementary groups) before it starts the program, so that file
// permissions really hold for it; otherwise it runs as this user. The
// program file and every path it uses must be reachable for that user.

struct TChildOutcome {
  bool exited = false;  // ended by exit, not by a signal or the time limit
  int code = -1;        // its exit code
  std::string out, err;
};

// environment: changes to this process's environment (nullopt removes a
// variable). A child still running after timeoutSeconds is killed.
TChildOutcome RunUnprivilegedChild(
    const std::string& program, const std::vector<std::string>& arguments,
    const std::map<std::string, std::optional<std::string>>& environment, int timeoutSeconds);

// The uid RunUnprivilegedChild's programs run as.
unsigned UnprivilegedUid();

// Hands a path to that user (when it is another user than this process).
// Throws std::runtime_error.
void GiveToUnprivileged(const std::string& path);
