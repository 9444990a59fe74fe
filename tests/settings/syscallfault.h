#pragma once

#include <initializer_list>
#include <string>

// File systems without some call (no fallocate on ext2 or NFSv3, no flock
// on NFS without a lock manager), as a seccomp filter makes them.

// One system call (a SYS_ number) and what it does under the filter: it
// fails with error, or, with error 0, the process is killed on the spot
// (SIGSYS, without a core file).
struct TSyscallFault {
  long number;
  int error;
};

// Puts a seccomp filter on this process for the rest of its life (threads
// and children made later included): each listed call acts as its fault
// says, every other call runs as usual. Meant for a forked child. Returns ""
// once the filter is in place, or the reason it cannot be (an architecture
// without a filter here, a kernel that refuses it).
std::string FailSyscalls(std::initializer_list<TSyscallFault> faults);
