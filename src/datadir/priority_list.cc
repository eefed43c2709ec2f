#include "datadir/priority_list.h"

#include "datadir/file_status.h"
#include "text/byte_source.h"
#include "text/line_reader.h"
#include "text/text.h"

namespace dfn {
namespace {

void addName(PriorityList& list, std::string_view line, std::int64_t lineNumber,
             std::vector<PriorityName>* named) {
  const std::string_view name = trimWhitespace(line);
  if (name.empty()) {
    return;
  }
  const auto [member, added] = list.insert(upperCased(name));
  if (added && named != nullptr) {
    named->push_back({*member, std::string(name), lineNumber});
  }
}

}  // namespace

PriorityList readPriorityList(const CheckContext& context) {
  return readPriorityList(context.categoryDirectory);
}

PriorityList readPriorityList(std::string_view categoryDirectory, int* failure,
                              std::vector<PriorityName>* named) {
  PriorityList list;
  const std::string path = joinPath(categoryDirectory, "priority.nfo");
  // Only a regular file is read: a FIFO or a device there would block or
  // never end, and a directory cannot be read anyway.
  if (queryFileType(path, "exists") != FileType::Regular) {
    return list;
  }
  FileSource source(path);
  if (!source.isOpen()) {
    if (failure != nullptr) {
      *failure = source.openError();
    }
    return list;
  }
  LineReader reader(source);
  std::string_view line;
  for (std::int64_t lineNumber = 0;; ++lineNumber) {
    switch (reader.next(line)) {
      case LineReader::Status::Line:
        addName(list, line, lineNumber, named);
        break;
      case LineReader::Status::TooLong:
        addName(list, line, lineNumber, named);  // its first 2047 characters; nothing after is read
        return list;
      case LineReader::Status::End:
        return list;
      case LineReader::Status::ReadError:
        if (failure != nullptr) {
          *failure = source.readError();
        }
        return list;
    }
  }
}

}  // namespace dfn
