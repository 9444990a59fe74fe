/*
 * Reads a regular file sequentially, bounded by the size taken at opening. Read serves bytes from
 * the buffer and calls Fill when it is empty, but large remainders bypass it. FPosition counts
 * bytes handed out, so with an empty buffer it is also the offset for the next pread.
 */
#include "settings/filereader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "settings/streamerror.h"

namespace {

constexpr size_t kBufferSize = 64 * 1024;

}  // namespace

TFileReader::TFileReader(const std::string& path)
    : FPath(path), FFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)) {
  struct stat st {};
  if (!FFd.Valid() || ::fstat(FFd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) throw EFOpenError(path);
  FSize = static_cast<uint64_t>(st.st_size);
}

bool TFileReader::Fill() {
  FBuffer.resize(kBufferSize);
  FBufferStart = FBufferEnd = 0;
  // Capping at Left keeps bytes appended since opening out of the buffer.
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(kBufferSize, Left()));
  if (wanted == 0) return false;
  for (;;) {
    const ssize_t n = ::pread(FFd.Get(), FBuffer.data(), wanted, static_cast<off_t>(FPosition));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EFOpenError(FPath);
    FBufferEnd = static_cast<size_t>(n);
    return n > 0;
  }
}

bool TFileReader::Read(void* into, size_t n) {
  // Only what the file held when it was opened counts.
  if (n > Left()) return false;
  char* out = static_cast<char*>(into);
  while (n > 0) {
    if (FBufferStart == FBufferEnd) {
      // Example: with 10 bytes buffered, a read of 100000 copies those 10, then fetches the other
      // 99990 directly because they are at least 65536.
      if (n >= kBufferSize) {
        // A large record's data goes straight to where it is kept.
        const ssize_t got = ::pread(FFd.Get(), out, n, static_cast<off_t>(FPosition));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw EFOpenError(FPath);
        // End of file before the size taken at opening means the file has shrunk.
        if (got == 0) return false;
        out += got;
        n -= static_cast<size_t>(got);
        FPosition += static_cast<uint64_t>(got);
        continue;
      }
      if (!Fill()) return false;
    }
    const size_t take = std::min(n, FBufferEnd - FBufferStart);
    std::memcpy(out, FBuffer.data() + FBufferStart, take);
    FBufferStart += take;
    out += take;
    n -= take;
    FPosition += take;
  }
  return true;
}
