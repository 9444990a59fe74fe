#include "tests/settings/syscallfault.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

#if defined(__x86_64__)
constexpr unsigned kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArchitecture = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned kArchitecture = 0;
#endif
// x32 calls share the x86_64 architecture word; their numbers carry this bit.
constexpr unsigned kX32Bit = 0x40000000;

sock_filter Statement(unsigned short code, unsigned value) {
  return sock_filter{code, 0, 0, value};
}

sock_filter Jump(unsigned short code, unsigned value, unsigned char ifTrue, unsigned char ifFalse) {
  return sock_filter{code, ifTrue, ifFalse, value};
}

}  // namespace

std::string FailSyscalls(std::initializer_list<TSyscallFault> faults) {
  if (kArchitecture == 0) return "no seccomp filter for this architecture";
  // A call made with another architecture's numbers (32-bit or x32) would
  // slip past the numbers below: such a call kills the process.
  std::vector<sock_filter> program{
      Statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      Jump(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
      Statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      Statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      Jump(BPF_JMP | BPF_JGE | BPF_K, kX32Bit, 0, 1),
      Statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
  };
  for (const TSyscallFault& fault : faults) {
    // A process killed by the filter leaves no core file behind.
    const rlimit noCore{0, 0};
    if (fault.error == 0 && ::setrlimit(RLIMIT_CORE, &noCore) != 0)
      return std::string("no core limit: ") + std::strerror(errno);
    program.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(fault.number), 0, 1));
    program.push_back(Statement(
        BPF_RET | BPF_K,
        fault.error == 0
            ? SECCOMP_RET_KILL_PROCESS
            : SECCOMP_RET_ERRNO | (static_cast<unsigned>(fault.error) & SECCOMP_RET_DATA)));
  }
  program.push_back(Statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  // Without privileges a filter needs no_new_privs; with them it does no harm.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    return std::string("no_new_privs refused: ") + std::strerror(errno);
  if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0)
    return std::string("seccomp refused: ") + std::strerror(errno);
  return "";
}
