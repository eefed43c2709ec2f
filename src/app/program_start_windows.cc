// clang-format off
#include <windows.h>  // first: shellapi.h needs its types
#include <shellapi.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <memory>

#include "app/program_start.h"
#include "script/faults.h"
#include "text/native_path.h"

namespace dfn {
namespace {

// An exception nothing handled (an access violation, say) ends the program
// at once with the exception's code as its status, never 0.
LONG WINAPI endOnCrash(EXCEPTION_POINTERS* exception) {
  ::TerminateProcess(::GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

struct LocalFree {
  void operator()(LPWSTR* arguments) const { ::LocalFree(static_cast<HLOCAL>(arguments)); }
};

}  // namespace

ProgramStart::ProgramStart(int argc, char** argv) : argc_(argc), argv_(argv) {
  ::SetUnhandledExceptionFilter(endOnCrash);
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  for (const int fd : {0, 1, 2}) {
    ::_setmode(fd, _O_BINARY);
  }
  int count = 0;
  const std::unique_ptr<LPWSTR, LocalFree> arguments(
      ::CommandLineToArgvW(::GetCommandLineW(), &count));
  if (!arguments) {  // the C runtime's reading of the command line, then
    texts_.assign(argv, argv + argc);
  } else {
    for (int index = 0; index < count; ++index) {
      auto text = utf8Text(arguments.get()[index]);
      if (!text && !fault_) {
        fault_ = faults::unconvertibleArgument(index);
      }
      texts_.push_back(text ? std::move(*text) : std::string());
    }
  }
  for (const std::string& text : texts_) {
    pointers_.push_back(text.c_str());
  }
  pointers_.push_back(nullptr);
  argc_ = static_cast<int>(texts_.size());
  argv_ = pointers_.data();
}

}  // namespace dfn
