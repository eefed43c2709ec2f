// Where a test makes the run short of descriptors or memory: every open and
// read the checking makes (script files, priority lists, directory
// listings) and every allocation point of a file checked ahead on a worker
// asks the installed seam first, and fails as the seam says.
//
// Compiled into every build, so that what is tested is what runs: with no
// seam installed a call pays one relaxed load of a pointer, beside a system
// call or a file's check. Nothing here is for programs; only tests install
// a seam.
#ifndef DFN_TEXT_SHORTAGE_SEAM_H
#define DFN_TEXT_SHORTAGE_SEAM_H

#include <atomic>
#include <cstdint>
#include <string_view>

namespace dfn::internal {

enum class SeamCall : std::uint8_t {
  Open,  // of a file or a directory
  Read,  // of a file's block or a directory's entry
  // Of a file checked ahead on a worker: as it begins, and as it files a
  // section. A failure there is std::bad_alloc.
  WorkerAllocation,
};

class ShortageSeam {
 public:
  ShortageSeam() = default;
  virtual ~ShortageSeam() = default;
  ShortageSeam(const ShortageSeam&) = delete;
  ShortageSeam& operator=(const ShortageSeam&) = delete;
  ShortageSeam(ShortageSeam&&) = delete;
  ShortageSeam& operator=(ShortageSeam&&) = delete;

  // The errno `call` on `path` fails with, or 0 to make it. Called on any
  // thread, at once from several.
  virtual int fails(SeamCall call, std::string_view path) = 0;
  // A file or directory opened while the seam was installed is closed.
  virtual void closed() {}
};

inline std::atomic<ShortageSeam*> installedShortageSeam = nullptr;

// Installs `seam` (nullptr: none) for the calls made from now on; the seam
// must outlive them.
inline void installShortageSeam(ShortageSeam* seam) {
  installedShortageSeam.store(seam, std::memory_order_release);
}

// The errno the installed seam fails `call` with, or 0.
inline int seamFailure(SeamCall call, std::string_view path) {
  ShortageSeam* seam = installedShortageSeam.load(std::memory_order_acquire);
  return seam == nullptr ? 0 : seam->fails(call, path);
}

// Tells the installed seam that a file or directory it let open is closed.
inline void seamClosed() {
  if (ShortageSeam* seam = installedShortageSeam.load(std::memory_order_acquire)) {
    seam->closed();
  }
}

}  // namespace dfn::internal

#endif  // DFN_TEXT_SHORTAGE_SEAM_H
