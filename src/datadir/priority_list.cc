#include "datadir/priority_list.h"

#include "datadir/file_status.h"
#include "text/byte_source.h"
#include "text/line_reader.h"
#include "text/text.h"

namespace dfn {
namespace {

void addName(PriorityList& list, std::string_view line) {
  const std::string_view name = trimWhitespace(line);
  if (!name.empty()) {
    list.insert(upperCased(name));
  }
}

}  // namespace

PriorityList readPriorityList(const CheckContext& context) {
  return readPriorityList(context.categoryDirectory);
}

PriorityList readPriorityList(std::string_view categoryDirectory, int* failure) {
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
  for (;;) {
    switch (reader.next(line)) {
      case LineReader::Status::Line:
        addName(list, line);
        break;
      case LineReader::Status::TooLong:
        addName(list, line);  // its first 2047 characters; nothing after is read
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
