#include "base/io.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/utf8.hpp"

namespace tw {

std::string os_error_message(int errnum) {
  return std::string(std::strerror(errnum)) + " (os error " + std::to_string(errnum) + ")";
}

namespace {

// A pipe (`--config <(...)`, /dev/stdin) is read, but only this far: something that writes
// without end must not take all memory.
constexpr size_t kMaxPipeBytes = size_t{64} << 20;

// Appends what is left of `fd` to `data`, in pieces.
Expected<void> read_rest(int fd, std::string& data, size_t limit) {
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error(os_error_message(errno));
    }
    if (n == 0) return {};
    if (data.size() + static_cast<size_t>(n) > limit) {
      return Error("not a regular file, and longer than " + std::to_string(limit >> 20) + " MiB");
    }
    data.append(buf, static_cast<size_t>(n));
  }
}

// A regular file of `size` bytes (as fstat saw it), read straight into the text: asking for one
// byte more than the size makes a short read at the size the end of the file, so a file that did
// not change takes one read. One that grew meanwhile is read on to its end.
Expected<std::string> read_regular(int fd, size_t size) {
  std::string data(size + 1, '\0');
  size_t got = 0;
  while (got < data.size()) {
    ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error(os_error_message(errno));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
    // Short of what was asked, past the size: the end. Short of the size is a file system that
    // reads in pieces, or a file cut meanwhile: the next read tells.
    if (got >= size && got < data.size()) break;
  }
  bool grew = got == data.size();
  data.resize(got);
  if (grew) {
    Expected<void> rest = read_rest(fd, data, SIZE_MAX);
    if (!rest) return std::move(rest).error();
  }
  return data;
}

}  // namespace

Expected<std::string> read_binary_file(const std::string& path) {
  // O_NONBLOCK keeps open() from waiting for a writer when the path is a FIFO; a regular file's
  // reads do not heed it, a pipe's are made blocking again below.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Error(os_error_message(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    int error = errno;
    ::close(fd);
    return Error(os_error_message(error));
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Error(os_error_message(EISDIR));
  }
  if (S_ISREG(st.st_mode)) {
    auto data = read_regular(fd, static_cast<size_t>(st.st_size));
    ::close(fd);
    return data;
  }
  // A device such as /dev/zero never ends, and a socket or terminal is no file to read.
  if (!S_ISFIFO(st.st_mode)) {
    ::close(fd);
    return Error("not a regular file");
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::string data;
  Expected<void> read = read_rest(fd, data, kMaxPipeBytes);
  ::close(fd);
  if (!read) return std::move(read).error();
  return data;
}

Expected<std::string> read_text_file(const std::string& path) {
  auto data = read_binary_file(path);
  if (!data) return data;
  if (!is_valid_utf8(*data)) return Error("stream did not contain valid UTF-8");
  return data;
}

namespace {

sigset_t termination_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
  return set;
}

// Holds the termination signals back for the calling thread while it lives: one that arrives
// meanwhile ends the process as soon as the guard is gone.
class TerminationDeferred {
 public:
  TerminationDeferred() {
    sigset_t set = termination_signals();
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
  }
  ~TerminationDeferred() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  TerminationDeferred(const TerminationDeferred&) = delete;
  TerminationDeferred& operator=(const TerminationDeferred&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace

void route_termination_signals(bool to_this_thread) {
  sigset_t set = termination_signals();
  pthread_sigmask(to_this_thread ? SIG_UNBLOCK : SIG_BLOCK, &set, nullptr);
}

namespace {

// Writes under way hold it shared; a termination signal taken by a TerminationWatch holds it
// exclusively, so that the process ends between writes.
std::shared_mutex& write_gate() {
  static std::shared_mutex gate;
  return gate;
}

}  // namespace

struct TerminationWatch::State {
  sigset_t saved;
  std::atomic<bool> stop{false};
  std::jthread watcher;
};

TerminationWatch::TerminationWatch() : state_(std::make_unique<State>()) {
  sigset_t set = termination_signals();
  pthread_sigmask(SIG_BLOCK, &set, &state_->saved);
  // The watcher inherits the blocked mask and takes the signals with sigtimedwait; the short
  // timeout only bounds how long the destructor waits for it.
  state_->watcher = std::jthread([state = state_.get(), set] {
    timespec timeout{0, 20'000'000};
    while (!state->stop.load()) {
      int sig = sigtimedwait(&set, nullptr, &timeout);
      if (sig <= 0) continue;
      std::unique_lock no_more_writes(write_gate());
      sigset_t only;
      sigemptyset(&only);
      sigaddset(&only, sig);
      ::signal(sig, SIG_DFL);
      pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
      ::raise(sig);
    }
  });
}

TerminationWatch::~TerminationWatch() {
  state_->stop = true;
  state_->watcher.join();
  // A signal that arrived after the watcher's last look is delivered here, as usual.
  pthread_sigmask(SIG_SETMASK, &state_->saved, nullptr);
}

// Extended attributes (user metadata, ACLs, a file's SELinux label) belong to the file, not to
// its bytes: the replacement takes them over, as far as this user may set them.
void copy_xattrs(const std::string& from, int to_fd) {
  ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
  if (size <= 0) return;
  std::string names(static_cast<size_t>(size), '\0');
  size = ::listxattr(from.c_str(), names.data(), names.size());
  if (size <= 0) return;
  names.resize(static_cast<size_t>(size));
  std::string value;
  for (size_t pos = 0; pos < names.size();) {
    const char* name = names.c_str() + pos;
    pos += std::strlen(name) + 1;
    ssize_t length = ::getxattr(from.c_str(), name, nullptr, 0);
    if (length < 0) continue;
    value.resize(static_cast<size_t>(length));
    length = ::getxattr(from.c_str(), name, value.data(), value.size());
    if (length < 0) continue;
    (void)::fsetxattr(to_fd, name, value.data(), static_cast<size_t>(length), 0);
  }
}

Expected<void> write_file_atomic(const std::string& path, std::string_view contents,
                                 bool create) {
  return write_file_atomic_from(
      path, [contents](const PieceSink& sink) { sink(contents); }, create);
}

Expected<void> write_file_atomic_from(const std::string& path,
                                      const std::function<void(const PieceSink&)>& produce,
                                      bool create) {
  // Killed between creating the temporary file and renaming it, the process would leave a
  // hidden full copy of the file in the user's tree.
  std::shared_lock writing(write_gate());
  TerminationDeferred deferred;
  std::string dir = ".";
  if (auto slash = path.rfind('/'); slash != std::string::npos) {
    dir = slash == 0 ? "/" : path.substr(0, slash);
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (!create || errno != ENOENT) return Error(os_error_message(errno));
    mode_t mask = ::umask(0);
    ::umask(mask);
    st.st_mode = 0666 & ~mask;
  }
  std::string tmpl = dir + "/.tarnwick-XXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return Error(os_error_message(errno));
  auto fail = [&](int errnum) -> Expected<void> {
    ::close(fd);
    ::unlink(tmpl.c_str());
    return Error(os_error_message(errnum));
  };
  int write_error = 0;  // the first failed write; the pieces after it are not written
  auto write_piece = [&](std::string_view piece) {
    const char* p = piece.data();
    size_t left = piece.size();
    while (left > 0 && write_error == 0) {
      ssize_t n = ::write(fd, p, left);
      if (n < 0) {
        if (errno != EINTR) write_error = errno;
        continue;
      }
      p += n;
      left -= static_cast<size_t>(n);
    }
  };
  try {
    produce(write_piece);
  } catch (...) {
    // No half-made temporary file is left behind in the user's tree.
    ::close(fd);
    ::unlink(tmpl.c_str());
    throw;
  }
  if (write_error != 0) return fail(write_error);
  if (::fchmod(fd, st.st_mode & 07777) != 0) return fail(errno);
  copy_xattrs(path, fd);
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmpl.c_str());
    return Error(os_error_message(e));
  }
  if (::rename(tmpl.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmpl.c_str());
    return Error(os_error_message(e));
  }
  return {};
}

namespace {

struct Stream {
  FILE* file;
  std::string buffer;
  int error = 0;  // first failed write, kept so that lost output is not reported as success
  static constexpr size_t kBufferBytes = size_t{1} << 16;
  void write(std::string_view text) {
    if (text.size() >= kBufferBytes) {
      // A whole report goes out as it is instead of being copied into the buffer first.
      flush();
      put(text);
      return;
    }
    buffer.append(text);
    if (buffer.size() >= kBufferBytes) flush();
  }
  void flush() {
    put(buffer);
    buffer.clear();
  }
  void put(std::string_view text) {
    // After a failed write the stream is gone (a reader that left, a full disk): what follows
    // would fail the same way.
    if (error != 0) return;
    errno = 0;
    bool ok = text.empty() || std::fwrite(text.data(), 1, text.size(), file) == text.size();
    ok = std::fflush(file) == 0 && ok;
    if (!ok && error == 0) error = errno != 0 ? errno : EIO;
  }
};

Stream& out_stream() {
  static Stream s{stdout, {}};
  return s;
}
Stream& err_stream() {
  static Stream s{stderr, {}};
  return s;
}

}  // namespace

// Standard error is flushed before standard output grows past it, so that a terminal
// shows messages and findings in the order they were produced.
void out(std::string_view text) { out_stream().write(text); }
void err(std::string_view text) {
  out_stream().flush();
  err_stream().write(text);
  err_stream().flush();
}
void flush_streams() {
  out_stream().flush();
  err_stream().flush();
}
int stdout_write_error() { return out_stream().error; }

Expected<std::string> read_stdin() {
  std::string data;
  struct stat st {};
  if (fstat(0, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    data.reserve(static_cast<size_t>(st.st_size));
  }
  Expected<void> read = read_rest(0, data, SIZE_MAX);
  if (!read) return std::move(read).error();
  return data;
}

Expected<std::string> working_directory() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    if (errno != ERANGE) return Error(os_error_message(errno));
    buffer.resize(buffer.size() * 2);
  }
}


}  // namespace tw
