#pragma once

#include <string_view>

// The program's lines on standard error, for whoever started it.
//
// Nothing the program does depends on them being read: a launcher may have
// closed the descriptors or left a pipe whose reader has gone. The program
// ignores SIGPIPE, so such a write only fails, and the failure is dropped.

// Writes text as one line in one write: line ends at its end are dropped,
// others become blanks. A failed write is ignored.
void WriteErrorLine(std::string_view text);

// Puts /dev/null on whichever of descriptors 0, 1 and 2 is closed, so that
// no file the program opens later (the X connection, the settings file)
// takes a standard number and receives the lines meant for standard error.
// Call it before anything opens a file.
void KeepStandardDescriptors();
