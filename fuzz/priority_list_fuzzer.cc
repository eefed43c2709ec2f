// The priority-list reader on arbitrary bytes as the content of priority.nfo.
//
// The input is written to priority.nfo in a directory of this process's own
// (removed at exit) and read back with readPriorityList; the list must equal
// the one a slow model of the line rules builds from the same bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "datadir/priority_list.h"
#include "reference_model.h"

namespace {

using dfn::fuzz::expect;

class ScratchDirectory {
 public:
  ScratchDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/dfn-priority-fuzz-XXXXXX";
    expect(::mkdtemp(pattern.data()) != nullptr, "a scratch directory can be made");
    path_ = pattern;
    file_ = path_ + "/priority.nfo";
  }
  ~ScratchDirectory() {
    ::unlink(file_.c_str());
    ::rmdir(path_.c_str());
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }

  void write(std::string_view bytes) const {
    std::FILE* file = std::fopen(file_.c_str(), "wb");
    expect(file != nullptr, "priority.nfo can be written");
    expect(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(),
           "priority.nfo is written whole");
    expect(std::fclose(file) == 0, "priority.nfo is closed");
  }

 private:
  std::string path_;
  std::string file_;
};

dfn::PriorityList modelList(std::string_view bytes) {
  dfn::PriorityList list;
  for (const dfn::fuzz::ModelLine& line : dfn::fuzz::linesOf(bytes)) {
    const std::string name = dfn::fuzz::trimmed(line.text);
    if (!name.empty()) {
      list.insert(dfn::fuzz::upper(name));
    }
  }
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ScratchDirectory directory;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  directory.write(bytes);

  dfn::CheckContext context;
  context.categoryDirectory = directory.path();
  const dfn::PriorityList list = dfn::readPriorityList(context);

  for (const std::string& name : list) {
    expect(!name.empty() && name.size() <= 2047, "a member has 1 to 2047 characters");
    expect(name == dfn::fuzz::upper(dfn::fuzz::trimmed(name)), "a member is trimmed, upper-case");
  }
  expect(list == modelList(bytes), "the list equals the model's");
  return 0;
}
