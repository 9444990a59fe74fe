#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/fd.h"

// A settings file opened for reading front to back. Reads go through a small
// buffer, so that a load costs the records it keeps and not the size of the
// file: a huge or sparse file behind the records is never read.
//
// Opening never blocks (a FIFO at the path is opened without waiting for a
// writer) and takes only a regular file: anything else, like a missing or
// unreadable file, raises EFOpenError "Cannot open file <path>". The file is
// closed when the reader goes, in every case. One thread.
class TFileReader {
 public:
  explicit TFileReader(const std::string& path);

  // The file's size when it was opened.
  uint64_t Size() const { return FSize; }
  // Bytes between the read position and that size.
  uint64_t Left() const { return FPosition < FSize ? FSize - FPosition : 0; }
  // Reads exactly n bytes into into and moves on; false when fewer are left
  // of the size at opening (nothing is read then) or the file has shrunk
  // since (the position is then undefined). A failing read raises EFOpenError.
  bool Read(void* into, size_t n);

 private:
  // Refills the buffer from the read position; false at the end of the file.
  bool Fill();

  std::string FPath;
  TFd FFd;
  uint64_t FSize = 0;
  uint64_t FPosition = 0;  // of the next byte handed out
  std::vector<char> FBuffer;
  size_t FBufferStart = 0, FBufferEnd = 0;  // unread part of FBuffer
};
