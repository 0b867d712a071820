#include "recman/lock_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "recman/status.h"
#include "recman/stop.h"

namespace recman {
namespace {

bool SetLock(int fd, short type, int64_t offset, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = 1;
  int rc;
  do {
    rc = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
    // A wait for another process's lock gives up when this process is told to stop.
  } while (rc != 0 && errno == EINTR && !(wait && StopRequested()));
  return rc == 0;
}

}  // namespace

LockFile::LockFile(LockFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

LockFile& LockFile::operator=(LockFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

LockFile::~LockFile() {
  if (fd_ >= 0) ::close(fd_);
}

int16_t LockFile::Open(const std::string& dataPath) {
  const std::string path = dataPath + "-lock";
  // Only a regular file of that very name: not through a symbolic link planted in its place
  // (which would have us create or lock a file elsewhere), and never waiting on a FIFO or a
  // device; the type is looked at once it is open, so nothing can be swapped in between.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return errno == ENOSPC || errno == EDQUOT ? kDiskFull : kAccessDenied;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
    ::close(fd);
    return kAccessDenied;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return kOk;
}

int16_t LockFile::LockOpen(bool exclusive, int waitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (!SetLock(fd_, exclusive ? F_WRLCK : F_RDLCK, 0, false)) {
    if (errno != EAGAIN && errno != EACCES) return kIoError;
    if (std::chrono::steady_clock::now() >= deadline) return kFileInUse;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return kOk;
}

int16_t LockFile::LockRecord(int64_t position, bool wait) {
  if (wait && StopRequested()) return kManagerInactive;
  if (SetLock(fd_, F_WRLCK, kRecordLockBase + position, wait)) return kOk;
  if (errno == EINTR) return kManagerInactive;
  return errno == EAGAIN || errno == EACCES ? kRecordInUse : kIoError;
}

void LockFile::UnlockRecord(int64_t position) {
  SetLock(fd_, F_UNLCK, kRecordLockBase + position, false);
}

bool LockFile::RecordLockedElsewhere(int64_t position) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kRecordLockBase + position;
  fl.l_len = 1;
  if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

}  // namespace recman
