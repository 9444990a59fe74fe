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
  // Always a named file (what file systems without unnamed files get).
  Named,
};

// Makes bytes the whole content of the file at path, so that the file holds
// either its old content or the complete new one, never a mix or a part:
//   - a path that exists must be a regular file this process can open for
//     writing, else EFCreateError and nothing is touched (a read-only file stays
//     as it is even where the directory would let a rename replace it);
//   - the room for the bytes is reserved where the file system can reserve,
//     then they are written to a new file beside the target, which gets the
//     old file's owner, extended attributes (its ACL among them, and none
//     that the old file lacks) and permission bits, is flushed with fsync,
//     named ".<name>.<16 hex digits>" if it had no name yet, and renamed over
//     the target; on any failure the new file is removed and the old file is
//     untouched. A name too long for that gets ".<its start>.<16 hex digits
//     of the whole name's hash>~<16 hex digits>" instead;
//   - where that cannot keep the file as it is (the directory refuses new
//     files while the file itself is writable, the owner or an attribute
//     cannot be carried over, the new file cannot be named, the file has
//     further hard links), and where the disk has no room for a second copy
//     but the bytes are no more than the old file holds, they are written
//     into the file itself: the room beyond the old end is reserved first, or
//     where nothing can be reserved the bytes that go there are written
//     first, so a full disk fails before one old byte is overwritten; then
//     the bytes go over the old ones from the start and the file is cut to
//     their length. A process killed during that write leaves a mix of old
//     and new bytes.
// A symbolic link at path stays a link: its target is replaced.
// Before writing, removes this program's leftovers of earlier saves beside
// the target: regular files named as above for this target, of this user,
// unchanged for over a minute and locked by no one (a save holds a lock on
// its file until it is complete, so another running copy's file is never
// taken). Where the file system gives no locks, only leftovers unchanged for
// over an hour are removed. A lock that cannot be had never fails the save.
// Throws EFCreateError ("Cannot create file <path>") on every failure, and
// for a name longer than the directory's file system allows.
void ReplaceFileBytes(const std::string& path, std::string_view bytes,
                      TTempFile temp = TTempFile::Unnamed);

// True when anything but a directory exists at path (links followed): a
// regular file, but also a FIFO or a device, which the load then refuses.
bool FileExists(const std::string& path);

// True when a regular file exists at path; links are followed.
bool RegularFileExists(const std::string& path);
