// Threads that outlive the work they run: once a piece of work has returned,
// its thread is parked and runs the next piece handed out, so that a run
// that starts workers again and again (one set per category) starts each
// thread once.
//
// runParked() may be called from any thread; a Work handle is waited for by
// the thread that holds it, once. The parked threads end when the program
// ends (at the destruction of static objects), after the work they run.
#ifndef DFN_DATADIR_PARKED_THREADS_H
#define DFN_DATADIR_PARKED_THREADS_H

#include <cstdint>
#include <functional>

namespace dfn {

struct ParkedThread;

// The work handed to a parked thread: wait() returns once it has returned.
class ParkedWork {
 public:
  ParkedWork(ParkedThread& thread, std::uint64_t number) : thread_(&thread), number_(number) {}
  void wait();

 private:
  ParkedThread* thread_;
  std::uint64_t number_;
};

// Runs `work` on a parked thread, starting one when none is parked. `work`
// must not raise. Raises std::system_error when no thread can be started, and
// std::bad_alloc.
ParkedWork runParked(std::function<void()> work);

}  // namespace dfn

#endif  // DFN_DATADIR_PARKED_THREADS_H
