// Byte-addressed files as the suite uses them: opened shared or exclusive, created when missing
// but never truncated, read and written at 1-based positions, every result explicit. Paths are
// suite paths (see host_path.h). A File owns its descriptor and closes it when destroyed, so no
// ordinary file outlives the operation that opened it. Every open here is safe on a machine
// many operators share: it never waits on a FIFO or a device, uses only regular files, and a
// file opened for writing is never reached through a final symbolic link.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class Share {
  kReadShared,       // read only; others may read and write
  kReadWriteShared,  // read and write; others may read and write
  kExclusive,        // read and write; nobody else may have the file open through File
};

// What tells one version of a file from another without reading it: which file the path
// names and when its contents or attributes last changed, to the nanosecond. Any change
// through the file system also sets the change time to the present, which nobody can set back.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;  // since the epoch
  std::int64_t changedNs = 0;   // since the epoch
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Who may use a file this program creates. Work files of one operator (the terminal
// directory's) are private; files under the installation root that every station writes are
// shared, as far as the creator's umask lets them be.
enum class Access {
  kShared,   // created 0666 (less the umask)
  kPrivate,  // created 0600; an existing one must be the operator's own, with one name only
};

// Share modes are advisory OFD locks on the whole file: shared opens hold a read lock,
// exclusive opens a write lock, so they exclude each other across processes and are released
// whenever the descriptor closes, also when a process dies.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  // Opens `suitePath`. With `create`, a missing file is created empty; an existing file is
  // never truncated. Returns false (errno kept in error()) when the file cannot be opened or
  // the share mode conflicts with another open. Only a regular file opens: a FIFO, socket,
  // device or directory fails at once (nothing waits for a writer). A write open (any share
  // but kReadShared, or `create`) does not follow a symbolic link in the last component, so a
  // link planted where a work file belongs fails (ELOOP) instead of sending the writes to
  // whatever it points at. With Access::kPrivate a new file is 0600, and an existing one that
  // is not the operator's own, or has more than one name, is refused (EPERM): a hard link to
  // someone's file would be written like that file.
  [[nodiscard]] bool Open(std::string_view suitePath, Share share, bool create,
                          Access access = Access::kShared);
  bool IsOpen() const { return fd_ >= 0; }
  int error() const { return error_; }

  // Reads up to `size` bytes at the 1-based `position`; returns the count read (0 at or past
  // the end, or on an error).
  std::size_t Read(std::int64_t position, void* buffer, std::size_t size);
  // Writes all of `data` at the 1-based `position`, extending the file as needed.
  [[nodiscard]] bool Write(std::int64_t position, std::string_view data);
  [[nodiscard]] bool Truncate(std::int64_t size);
  std::int64_t Size() const;
  // The open file's stamp; false on an error.
  bool Stamp(FileStamp& stamp) const;
  // The whole file, or nothing on a read error.
  std::optional<std::string> ReadAll();
  void Close();

 private:
  int fd_ = -1;
  int error_ = 0;
};

// Whole-file helpers on suite paths.
std::optional<std::string> ReadFileShared(std::string_view suitePath);
// The same read; `stamp` receives the stamp of the open file taken before its bytes are read,
// so a change made while reading shows as a later stamp.
std::optional<std::string> ReadFileShared(std::string_view suitePath, FileStamp& stamp);
// One stat of the file a suite path names; empty when there is none (or no access to it).
std::optional<FileStamp> StampOf(std::string_view suitePath);
bool FileExists(std::string_view suitePath);
bool IsDirectory(std::string_view suitePath);
bool DeleteFile(std::string_view suitePath);
bool ChangeDirectory(std::string_view suitePath);
// Appends `data` at the end of the file, creating it when missing (shared), in one write, so
// that lines appended by several processes never interleave. As File::Open for writing: no
// final symbolic link is followed and only a regular file is written.
bool AppendToFile(std::string_view suitePath, std::string_view data);

}  // namespace platform
