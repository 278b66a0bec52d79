/*
 * Reads whole input files and writes outputs so that a target changes only by a rename. RunFiles
 * records the device and inode of its inputs, writes each output to a temporary file beside its
 * target, and holds these until commit renames them. Inputs must be recorded before the outputs
 * are added, since add compares a target with the inputs known so far. Methods that fail leave the
 * reason in error_, and the destructor removes temporaries still listed.
 */
#include "tools/host_file/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

namespace tools {

namespace {

bool writeAll(int fd, const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as a failure, or the loop could spin without end.
    if (w <= 0) return false;
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// A fresh file of our own beside the target, never one (or a link) that was there.
int createTemporary(const std::string& target, std::string* name) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 16; ++attempt) {
    *name = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    int fd = ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Why the entry at the path may not be replaced; empty for a regular file or
// nothing at all. The link itself is looked at, never what it names.
std::string whyNotReplaceable(const std::string& path, struct stat* st, bool* exists) {
  *exists = false;
  // A missing entry is a free name and no error; other failures, such as a folder that may not be
  // searched, are reported.
  if (::lstat(path.c_str(), st) != 0) return errno == ENOENT ? "" : std::strerror(errno);
  *exists = true;
  if (S_ISREG(st->st_mode)) return "";
  if (S_ISDIR(st->st_mode)) return "is a folder, not a regular file";
  if (S_ISLNK(st->st_mode)) return "is a symbolic link, not a regular file";
  return "is not a regular file";
}

std::string describeType(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder, not a regular file";
  if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
  return "is not a regular file";
}

// The output's folder with its links resolved, and its name.
std::string resolvedName(const std::string& path) {
  std::filesystem::path p(path);
  // A bare name has no parent, so "out.bin" and "./out.bin" both resolve through "." to one
  // string. If the folder cannot be resolved, its absolute path is normalized by text alone.
  std::filesystem::path folder = p.parent_path().empty() ? std::filesystem::path(".") : p.parent_path();
  std::error_code ec;
  std::filesystem::path resolved = std::filesystem::canonical(folder, ec);
  return ((ec ? std::filesystem::absolute(folder, ec).lexically_normal() : resolved) / p.filename()).string();
}

}  // namespace

std::string readHostFile(const std::string& path, std::string* bytes) {
  // Non-blocking, so that a FIFO cannot stall the open; it is refused below.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return path + ": cannot be read: " + std::strerror(errno);
  struct stat st;
  std::string why;
  // The open descriptor is asked, not the path, so the file that is checked is the one that is
  // read.
  if (::fstat(fd, &st) != 0)
    why = std::string("cannot be read: ") + std::strerror(errno);
  else if (!S_ISREG(st.st_mode))
    why = describeType(st.st_mode);
  else if (static_cast<std::uint64_t>(st.st_size) > kMaxInputSize)
    why = "is larger than " + std::to_string(kMaxInputSize) + " bytes";
  if (why.empty()) {
    try {
      bytes->assign(static_cast<std::size_t>(st.st_size), '\0');
    } catch (const std::bad_alloc&) {
      why = "does not fit in memory";
    }
  }
  std::size_t done = 0;
  while (why.empty()) {
    // A file that grew since fstat is read to its size then; one that shrank ends early.
    if (done == bytes->size()) break;
    ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) why = std::string("cannot be read: ") + std::strerror(errno);
    // Zero bytes means the file ended early; the resize below cuts the buffer to what was read.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (!why.empty()) return path + ": " + why;
  bytes->resize(done);
  return "";
}

RunFiles::~RunFiles() {
  // commit empties outputs_ before it renames, so after a commit nothing is left to remove here.
  for (const Output& o : outputs_) std::remove(o.temporary.c_str());
}

bool RunFiles::fail(std::string why) {
  error_ = std::move(why);
  return false;
}

bool RunFiles::read(const std::string& path, std::string* bytes) {
  std::string why = readHostFile(path, bytes);
  if (!why.empty()) return fail(why);
  addInput(path);
  return true;
}

void RunFiles::addInput(const std::string& path) {
  struct stat st;
  // stat follows links, so an input given through a link is recorded as the file it leads to, and
  // add recognizes that file under its other names.
  if (::stat(path.c_str(), &st) == 0) inputs_.emplace_back(st.st_dev, st.st_ino);
}

bool RunFiles::add(const std::string& path, const void* data, std::size_t size) {
  struct stat st;
  bool exists = false;
  std::string why = whyNotReplaceable(path, &st, &exists);
  if (!why.empty()) return fail(path + ": " + why);
  if (exists && std::find(inputs_.begin(), inputs_.end(), std::make_pair(st.st_dev, st.st_ino)) != inputs_.end())
    return fail(path + ": is an input of this run, not replaced");
  std::string resolved = resolvedName(path);
  // Outputs that do not exist yet have no inode to compare, so two names for one new file are
  // found by their resolved form.
  if (std::find(resolvedOutputs_.begin(), resolvedOutputs_.end(), resolved) != resolvedOutputs_.end())
    return fail(path + ": is written twice by this run");
  Output output{path, ""};
  int fd = createTemporary(path, &output.temporary);
  if (fd < 0) return fail(path + ": cannot create a temporary file beside it: " + std::strerror(errno));
  bool ok = writeAll(fd, static_cast<const std::uint8_t*>(data), size);
  // errno is saved at once, because the calls that follow may overwrite it before the message is
  // built.
  int error = errno;
  // The data is flushed before commit can rename the file, so the new name does not reach the disk
  // ahead of its contents.
  if (ok && ::fsync(fd) != 0) ok = false, error = errno;
  if (::close(fd) != 0 && ok) ok = false, error = errno;
  if (!ok) {
    // The output is not in outputs_ yet, so the destructor would not remove this temporary.
    std::remove(output.temporary.c_str());
    return fail(path + ": cannot be written whole: " + std::strerror(error));
  }
  outputs_.push_back(std::move(output));
  resolvedOutputs_.push_back(std::move(resolved));
  return true;
}

bool RunFiles::commit() {
  bool ok = true;
  std::vector<Output> outputs = std::move(outputs_);
  outputs_.clear();
  for (const Output& o : outputs) {
    // Looked at again: something may have taken the name since the output was written.
    struct stat st;
    bool exists = false;
    // After the first failure ok stays false: later outputs skip both the check and the rename,
    // and their temporaries are removed.
    std::string why = ok ? whyNotReplaceable(o.target, &st, &exists) : "";
    if (ok && why.empty() && std::rename(o.temporary.c_str(), o.target.c_str()) != 0)
      why = std::string("cannot take its place: ") + std::strerror(errno);
    if (!why.empty()) ok = fail(o.target + ": " + why);
    if (!why.empty() || !ok) std::remove(o.temporary.c_str());
  }
  return ok;
}

std::string writeHostFile(const std::string& hostPath, const std::uint8_t* data, std::size_t size) {
  RunFiles run;
  // When add or commit fails, the message is copied into the result before run is destroyed.
  if (!run.add(hostPath, data, size) || !run.commit()) return run.error();
  return "";
}

}  // namespace tools
