#pragma once

#include <string>
#include <string_view>

// Whole-file reads and writes for the settings file, on POSIX calls.
//
// Linux has no mandatory locks, so a file is never opened "without sharing":
// another program holding the file open does not make these calls fail.

// Reads the whole regular file at path. Throws EFOpenError ("Cannot open file
// <path>") when it cannot be opened, is not a regular file (a directory), or a
// read fails part way: a partial image is never handed back.
std::string ReadFileBytes(const std::string& path);

// Makes bytes the whole content of the file at path, so that the file holds
// either its old content or the complete new one, never a mix or a part:
//   - a path that exists must be a regular file this process can open for
//     writing, else EFCreateError and nothing is touched (a read-only file stays
//     as it is even where the directory would let a rename replace it);
//   - the bytes go to a new hidden file beside the target (".<name>.<random>"),
//     are flushed with fsync and renamed over the target; the old file's
//     permission bits and owner carry over; on any failure the temporary file is
//     removed and the old file is untouched;
//   - where that cannot keep the file as it is (the directory refuses new files
//     while the file itself is writable, the owner cannot be carried over, the
//     file has further hard links), the bytes are written into the file itself
//     from its start and the file then cut to their length. A failure part way
//     may then leave a damaged file.
// A symbolic link at path stays a link: its target is replaced.
// Throws EFCreateError ("Cannot create file <path>") on every failure.
void ReplaceFileBytes(const std::string& path, std::string_view bytes);

// True when a regular file (not a directory) exists at path; links are followed.
bool RegularFileExists(const std::string& path);
