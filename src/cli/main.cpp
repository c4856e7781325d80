#include <pthread.h>
#include <signal.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <exception>
#include <string>
#include <variant>

#include "base/io.hpp"
#include "cli/args.hpp"
#include "cli/commands.hpp"

namespace tw::cli {
namespace {

// Syntax trees of generated Python can nest hundreds of levels, and every analysis walks them
// recursively: the whole command runs on a thread with a stack sized for that.
constexpr size_t kCommandStackBytes = size_t{256} << 20;

constexpr int kStatusClean = 0;
constexpr int kStatusUnclean = 1;
constexpr int kStatusError = 2;
constexpr int kStatusHookError = 1;

void report(const Error& error) {
  err("tarnwick: " + error.display() + "\n");
}

int status_of(const Expected<void>& outcome) {
  if (outcome) return kStatusClean;
  report(outcome.error());
  return kStatusError;
}

int status_of(const Expected<bool>& clean) {
  if (!clean) {
    report(clean.error());
    return kStatusError;
  }
  return *clean ? kStatusClean : kStatusUnclean;
}

struct Dispatch {
  int operator()(const ParseCommand& command) const { return status_of(run_parse(command.file)); }

  int operator()(const RuleCommand& command) const {
    return status_of(run_rule(command.rule, command.format));
  }

  int operator()(const CheckOptions& options) const {
    if (!options.hook) return status_of(run_check(options));
    // The hook's own statuses tell the agent what happened; a failure to run at all is 1.
    Expected<int> status = run_hook(options.config, options.preview, options.baseline);
    if (status) return *status;
    report(status.error());
    return kStatusHookError;
  }

  int operator()(const InitCommand& command) const {
    return status_of(run_init(command.tools, command.dry_run));
  }

  int operator()(const MetricsOptions& options) const { return status_of(run_metrics(options)); }
};

int run(int argc, const char* const* argv) {
  Expected<Cli, ArgsExit> cli = parse_args(argc, argv);
  if (!cli) {
    out(cli.error().out);
    err(cli.error().err);
    return cli.error().status;
  }
  return std::visit(Dispatch{}, cli->command);
}

struct Invocation {
  int argc;
  const char* const* argv;
  int status = kStatusError;
};

void* run_invocation(void* arg) {
  route_termination_signals(/*to_this_thread=*/true);
  auto* invocation = static_cast<Invocation*>(arg);
  try {
    invocation->status = run(invocation->argc, invocation->argv);
  } catch (const std::exception& e) {
    // Drivers return errors as values; this only catches what escaped them (out of memory).
    err(std::string("tarnwick: internal error: ") + e.what() + "\n");
    invocation->status = kStatusError;
  }
  return nullptr;
}

// Runs the command on a big-stack thread; returns false when no such thread can be started.
bool run_on_big_stack(Invocation& invocation, int& thread_error) {
  pthread_attr_t attr;
  thread_error = pthread_attr_init(&attr);
  if (thread_error != 0) return false;
  thread_error = pthread_attr_setstacksize(&attr, kCommandStackBytes);
  pthread_t thread;
  if (thread_error == 0) thread_error = pthread_create(&thread, &attr, run_invocation, &invocation);
  pthread_attr_destroy(&attr);
  if (thread_error != 0) return false;
  thread_error = pthread_join(thread, nullptr);
  return thread_error == 0;
}

}  // namespace
}  // namespace tw::cli

int main(int argc, char** argv) {
  tw::cli::Invocation invocation{argc, argv};
  // A reader that goes away (`check | head`) must not kill the run before it can say so: the
  // failed write is reported below and fails the command.
  ::signal(SIGPIPE, SIG_IGN);
#ifdef __GLIBC__
  // One heap for every thread: what a worker lets go of a file is then free for the material
  // the run keeps and for the pass after the last file, instead of lying idle in that worker's
  // own heap (site-packages with two threads: 113 MB at the peak with a heap per thread, 96 MB
  // with one). Small blocks stay per thread in the allocator's caches, so the lock is rarely
  // taken.
  ::mallopt(M_ARENA_MAX, 1);
#endif
  tw::route_termination_signals(/*to_this_thread=*/false);
  int thread_error = 0;
  if (!tw::cli::run_on_big_stack(invocation, thread_error)) {
    tw::err("tarnwick: starting the command thread: " + tw::os_error_message(thread_error) + "\n");
    invocation.status = 2;
  }
  tw::flush_streams();
  // Findings or a report that never reached standard output must not pass for a clean run.
  if (int error = tw::stdout_write_error(); error != 0) {
    tw::err("tarnwick: writing to standard output: " + tw::os_error_message(error) + "\n");
    tw::flush_streams();
    invocation.status = 2;
  }
  return invocation.status;
}
