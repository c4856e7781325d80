// File and stream input/output shared by every command.
#pragma once

#include <memory>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tw {

// The operating system's text for an errno value, e.g. "No such file or directory (os error 2)".
std::string os_error_message(int errnum);

// Reads a whole file. Fails with the operating system's message, with "not a regular file" for
// a device or socket (a pipe is read up to 64 MiB), or with "stream did not contain valid
// UTF-8" when the bytes are not UTF-8.
Expected<std::string> read_text_file(const std::string& path);

// Reads a whole file as bytes, without a UTF-8 check; refuses what read_text_file refuses.
Expected<std::string> read_binary_file(const std::string& path);

// Replaces a file's contents so that an interrupted run leaves either the old or the new
// file: the bytes go to a temporary file in the same directory, are flushed, take the
// original's permission bits and are renamed over the original. With `create`, a missing file
// is created the same way, with the permission bits 0666 less the process umask.
// SIGINT, SIGTERM, SIGHUP and SIGQUIT are held back until the rename is done.
Expected<void> write_file_atomic(const std::string& path, std::string_view contents,
                                 bool create = false);

// The same, with the contents made by `produce`, which hands them to the writer it is given in
// pieces, so that a large report is never held whole.
using PieceSink = std::function<void(std::string_view)>;
Expected<void> write_file_atomic_from(const std::string& path,
                                      const std::function<void(const PieceSink&)>& produce,
                                      bool create = false);

// write_file_atomic can hold termination signals back only in its own thread. A program that
// runs it on another thread calls this with false in every other thread (before starting the
// writing one, which inherits the mask) and with true in the writing thread, so that the
// signals reach only the thread that can defer them.
void route_termination_signals(bool to_this_thread);

// For files written from several threads at once. While it lives, the termination signals are
// blocked in the creating thread and in every thread it starts, and one watching thread takes
// them: it waits until no write_file_atomic is under way in any thread, lets none begin, and
// ends the process as the signal would have. Create it in the thread that would otherwise
// receive the signals, before starting the writing threads.
class TerminationWatch {
 public:
  TerminationWatch();
  ~TerminationWatch();
  TerminationWatch(const TerminationWatch&) = delete;
  TerminationWatch& operator=(const TerminationWatch&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Buffered standard streams: write through these, flush once at exit.
void out(std::string_view text);
void err(std::string_view text);
void flush_streams();
// The operating system's error of the first failed write to standard output, 0 if none.
int stdout_write_error();

// Reads all of standard input.
Expected<std::string> read_stdin();

// The process's current working directory, however long.
Expected<std::string> working_directory();

}  // namespace tw
