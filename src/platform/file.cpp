#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/host_path.h"

namespace platform {

namespace {

FileStamp StampFrom(const struct stat& st) {
  constexpr std::int64_t kNs = 1'000'000'000;
  FileStamp stamp;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * kNs + st.st_mtim.tv_nsec;
  stamp.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * kNs + st.st_ctim.tv_nsec;
  return stamp;
}

// Why an open descriptor may not be used, as an errno value; 0 when it may.
int Unusable(int fd, bool forWriting, Access access) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return ENXIO;
  if (access == Access::kPrivate && forWriting) {
    if (st.st_uid != ::geteuid() || st.st_nlink != 1) return EPERM;
    // A work file left by an older version with the old open mode becomes private.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0) return errno;
  }
  const int now = ::fcntl(fd, F_GETFL);
  if (now < 0 || ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0) return errno;
  return 0;
}

// The one way this layer opens a file. O_NONBLOCK makes the open of a FIFO or a device return
// at once instead of waiting for its other end; the type check then refuses everything that is
// not a regular file, and the flag is taken off again (it means nothing to regular files, but
// no descriptor should carry a surprise). Returns the descriptor, or -1 with errno set.
int OpenRegular(const std::string& path, int flags, mode_t mode, bool forWriting, Access access) {
  flags |= O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (forWriting) flags |= O_NOFOLLOW;
  const mode_t createMode = access == Access::kPrivate ? 0600 : mode;
  const int fd = ::open(path.c_str(), flags, createMode);
  if (fd < 0) return -1;
  if (const int problem = Unusable(fd, forWriting, access); problem != 0) {
    ::close(fd);
    errno = problem;
    return -1;
  }
  return fd;
}

}  // namespace

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)), error_(other.error_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    error_ = other.error_;
  }
  return *this;
}

File::~File() { Close(); }

bool File::Open(std::string_view suitePath, Share share, bool create, Access access) {
  Close();
  const std::string path = HostPath(suitePath);
  const bool forWriting = create || share != Share::kReadShared;
  int flags = share == Share::kReadShared ? O_RDONLY : O_RDWR;
  if (create) flags |= O_CREAT;
  int fd = OpenRegular(path, flags, 0666, forWriting, access);
  if (fd < 0 && create && share == Share::kReadShared) {
    // Creating a file needs write access; a read-only open of a missing file may still create.
    fd = OpenRegular(path, O_RDWR | O_CREAT, 0666, true, access);
  }
  if (fd < 0) {
    error_ = errno;
    return false;
  }
  struct flock lock {};
  lock.l_type = share == Share::kExclusive ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    error_ = errno;
    ::close(fd);
    return false;
  }
  fd_ = fd;
  error_ = 0;
  return true;
}

std::size_t File::Read(std::int64_t position, void* buffer, std::size_t size) {
  if (fd_ < 0 || position < 1) return 0;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n =
        ::pread(fd_, static_cast<char*>(buffer) + done, size - done, position - 1 + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool File::Write(std::int64_t position, std::string_view data) {
  if (fd_ < 0 || position < 1) return false;
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done, position - 1 + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = errno;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool File::Truncate(std::int64_t size) { return fd_ >= 0 && ::ftruncate(fd_, size) == 0; }

std::int64_t File::Size() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
  return st.st_size;
}

bool File::Stamp(FileStamp& stamp) const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  stamp = StampFrom(st);
  return true;
}

std::optional<std::string> File::ReadAll() {
  if (fd_ < 0) return std::nullopt;
  std::string out;
  char buffer[65536];
  std::int64_t position = 1;
  for (;;) {
    const std::size_t n = Read(position, buffer, sizeof buffer);
    if (n == 0) break;
    out.append(buffer, n);
    position += static_cast<std::int64_t>(n);
  }
  return out;
}

void File::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::optional<std::string> ReadFileShared(std::string_view suitePath) {
  File file;
  if (!file.Open(suitePath, Share::kReadShared, false)) return std::nullopt;
  return file.ReadAll();
}

std::optional<std::string> ReadFileShared(std::string_view suitePath, FileStamp& stamp) {
  File file;
  if (!file.Open(suitePath, Share::kReadShared, false)) return std::nullopt;
  if (!file.Stamp(stamp)) return std::nullopt;
  return file.ReadAll();
}

std::optional<FileStamp> StampOf(std::string_view suitePath) {
  struct stat st;
  // The exact path first: one stat is the whole cost of the usual case. Only a path that is
  // not there pays for the search ignoring letter case.
  if (::stat(HostPathLiteral(suitePath).c_str(), &st) == 0 ||
      ::stat(HostPath(suitePath).c_str(), &st) == 0) {
    return StampFrom(st);
  }
  return std::nullopt;
}

bool FileExists(std::string_view suitePath) {
  struct stat st;
  return ::stat(HostPath(suitePath).c_str(), &st) == 0;
}

bool IsDirectory(std::string_view suitePath) {
  struct stat st;
  return ::stat(HostPath(suitePath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(std::string_view suitePath) { return ::unlink(HostPath(suitePath).c_str()) == 0; }

bool AppendToFile(std::string_view suitePath, std::string_view data) {
  const int fd =
      OpenRegular(HostPath(suitePath), O_WRONLY | O_APPEND | O_CREAT, 0666, true, Access::kShared);
  if (fd < 0) return false;
  const ssize_t n = ::write(fd, data.data(), data.size());
  const bool closed = ::close(fd) == 0;
  return n == static_cast<ssize_t>(data.size()) && closed;
}

bool ChangeDirectory(std::string_view suitePath) {
  return ::chdir(HostPath(suitePath).c_str()) == 0;
}

}  // namespace platform
