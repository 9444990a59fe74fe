#pragma once

#include <string>
#include <string_view>

// Replacing the settings file as a whole, on POSIX calls.
//
// Linux has no mandatory locks, so a file is never opened "without sharing":
// another program holding the file open does not make these calls fail.

// How the new content is first written beside the file.
enum class TTempFile {
  // A file without a name (O_TMPFILE) that gets one only once it is
  // complete; a named one where the file system has no such files.
  Unnamed,
  // Always a named file ".<name>.<16 hex digits>" (what file systems
  // without unnamed files get).
  Named,
};

// Makes bytes the whole content of the file at path, so that the file holds
// either its old content or the complete new one, never a mix or a part:
//   - a path that exists must be a regular file this process can open for
//     writing, else EFCreateError and nothing is touched (a read-only file stays
//     as it is even where the directory would let a rename replace it);
//   - the room for the bytes is reserved, then they are written to a new
//     file beside the target, flushed with fsync, named ".<name>.<16 hex
//     digits>" if they had no name yet, and renamed over the target; the old
//     file's permission bits and owner carry over; on any failure the new file
//     is removed and the old file is untouched;
//   - where that cannot keep the file as it is (the directory refuses new
//     files while the file itself is writable, the owner cannot be carried
//     over, the file has further hard links), and where the disk has no room
//     for a second copy but the bytes are no more than the old file holds,
//     they are written into the file itself: the room is reserved first, so a
//     full disk fails before one old byte is overwritten; then the bytes go
//     over the old ones from the start and the file is cut to their length. A
//     process killed during that write leaves a mix of old and new bytes.
// A symbolic link at path stays a link: its target is replaced.
// Before writing, removes this program's leftovers of earlier saves beside
// the target: regular files ".<name>.<16 hex digits>" of this user, unchanged
// for over a minute and locked by no one (a save holds a lock on its file
// until it is complete, so another running copy's file is never taken).
// Throws EFCreateError ("Cannot create file <path>") on every failure.
void ReplaceFileBytes(const std::string& path, std::string_view bytes,
                      TTempFile temp = TTempFile::Unnamed);

// True when anything but a directory exists at path (links followed): a
// regular file, but also a FIFO or a device, which the load then refuses.
bool FileExists(const std::string& path);

// True when a regular file exists at path; links are followed.
bool RegularFileExists(const std::string& path);
