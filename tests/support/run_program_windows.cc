// runProgram on Windows: CreateProcessW with pipes for both output streams,
// each read by a thread of its own.
#include <windows.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/run_program.h"
#include "support/system_path.h"

namespace dfn::testing {
namespace {

// A crash of a test program ends it with a failing status, never 0.
LONG WINAPI endOnCrash(EXCEPTION_POINTERS* exception) {
  ::TerminateProcess(::GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}
// Initialising this constant installs the filter, so no test has to ask for it; the comma operator
// drops the previous filter and yields true.
const bool kCrashFilter = (::SetUnhandledExceptionFilter(endOnCrash), true);

// Owns one handle and closes it once. Null and INVALID_HANDLE_VALUE both count as empty, because
// Windows calls differ in which of them reports failure.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  void reset() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle_);
    }
    handle_ = nullptr;
  }
  // For calls that store a handle through a pointer. Whatever is held is overwritten without being
  // closed, so use it on an empty Handle.
  HANDLE* out() { return &handle_; }

 private:
  HANDLE handle_ = nullptr;
};

// The command line that gives `argument` back to a program that splits its
// command line as the C runtime does.
void appendQuoted(std::wstring& line, const std::wstring& argument) {
  // Quoting every argument keeps spaces together and lets an empty argument arrive as "" instead
  // of vanishing.
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote. One backslash and a quote become 2 * 1 + 1 = 3
    // backslashes and the quote, while the backslash in C:\dir stays single.
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

// Both ends are made inheritable, then the read end is withdrawn. If the child held a read end,
// the pipe would stay open after the parent closed its own and readerGoesAway would have no
// effect.
void makePipe(Handle& read, Handle& write) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (::CreatePipe(read.out(), write.out(), &inheritable, 0) == 0 ||
      ::SetHandleInformation(read.get(), HANDLE_FLAG_INHERIT, 0) == 0) {
    throw std::runtime_error("CreatePipe failed");
  }
}

void readAll(HANDLE pipe, std::string& text) {
  char buffer[65536];
  DWORD count = 0;
  // When the last write end closes, ReadFile fails with a broken pipe, which is the normal end of
  // this loop.
  while (::ReadFile(pipe, buffer, sizeof buffer, &count, nullptr) != 0 && count > 0) {
    text.append(buffer, count);
  }
}

}  // namespace

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const RunOptions& options) {
  // Refused rather than ignored, so that a test cannot pass without the condition it asked for.
  if (options.user || !options.limits.empty() || options.ignoreSigpipe ||
      options.slowNonBlockingReader) {
    throw std::runtime_error("no users, limits, signals or non-blocking pipes on Windows");
  }
  std::wstring line;
  // The program's name leads the command line because the child takes its argv[0] from there.
  appendQuoted(line, widened(program));
  for (const std::string& argument : arguments) {
    line += L' ';
    appendQuoted(line, widened(argument));
  }
  Handle outRead;
  Handle outWrite;
  Handle errRead;
  Handle errWrite;
  makePipe(outRead, outWrite);
  makePipe(errRead, errWrite);
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const std::wstring inputPath = options.stdinPath ? widened(*options.stdinPath) : L"NUL";
  Handle input(::CreateFileW(inputPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inheritable, OPEN_EXISTING, 0, nullptr));
  Handle outFile;
  if (options.stdoutPath) {
    *outFile.out() = ::CreateFileW(widened(*options.stdoutPath).c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ, &inheritable, CREATE_ALWAYS, 0, nullptr);
    if (outFile.get() == INVALID_HANDLE_VALUE) {
      throw std::runtime_error("cannot open " + *options.stdoutPath);
    }
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  // closeStdout wins over stdoutPath, as it does on POSIX.
  startup.hStdOutput = options.closeStdout  ? nullptr
                       : options.stdoutPath ? outFile.get()
                                            : outWrite.get();
  startup.hStdError = errWrite.get();
  const std::wstring directory =
      options.workingDirectory.empty() ? std::wstring() : widened(options.workingDirectory);
  // The program's own variables are set here while it starts, then restored.
  struct Variables {
    // Each name with its former value; no value means the variable is removed again on restoring.
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved;
    explicit Variables(const std::vector<std::pair<std::string, std::string>>& settings) {
      for (const auto& [name, value] : settings) {
        std::wstring wideName = widened(name);
        std::wstring old(32768, L'\0');
        const DWORD length =
            ::GetEnvironmentVariableW(wideName.c_str(), old.data(), static_cast<DWORD>(old.size()));
        std::optional<std::wstring> previous;
        // On success the length excludes the terminator; 0 means nothing was read, and a length
        // beyond the buffer is the size that would be needed.
        if (length > 0 && length < old.size()) {
          old.resize(length);
          previous = old;
        }
        ::SetEnvironmentVariableW(wideName.c_str(), widened(value).c_str());
        saved.emplace_back(std::move(wideName), std::move(previous));
      }
    }
    ~Variables() {
      for (const auto& [name, previous] : saved) {
        ::SetEnvironmentVariableW(name.c_str(), previous ? previous->c_str() : nullptr);
      }
    }
    Variables(const Variables&) = delete;
    Variables& operator=(const Variables&) = delete;
  };
  // CreateProcessW gets no environment of its own below, so the child inherits this process's
  // changed one. The object must outlive every attempt, and other threads see the changes until it
  // is destroyed.
  const Variables variables(options.environment);
  PROCESS_INFORMATION process{};
  // Under wine a start failed now and then while other tests started
  // programs: such a start is tried again, up to five times.
  for (int attempt = 1;; ++attempt) {
    // The command line is passed as data() because CreateProcessW may write to that buffer.
    if (::CreateProcessW(widened(program).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                         directory.empty() ? nullptr : directory.c_str(), &startup,
                         &process) != 0) {
      break;
    }
    const DWORD error = ::GetLastError();
    // The pauses are 100, 200, 300 and 400 ms, one second in all, before the fifth failure throws.
    if (attempt == 5) {
      throw std::runtime_error("CreateProcessW failed for " + program + " with error " +
                               std::to_string(error));
    }
    ::Sleep(100 * attempt);
  }
  const Handle thread(process.hThread);
  const Handle child(process.hProcess);
  // The child has its own copies now. While the parent kept a write end open, the reads below
  // would never end.
  outWrite.reset();
  errWrite.reset();
  outFile.reset();
  if (options.readerGoesAway) {
    outRead.reset();
  }
  ProgramResult result;
  // ReadFile blocks, so reading the pipes one after the other could hang on a program filling the
  // second. Each thread appends to its own string, and the join comes before the result is used.
  std::thread outReader([&] {
    if (outRead.get() != nullptr) {
      readAll(outRead.get(), result.out);
    }
  });
  readAll(errRead.get(), result.err);
  outReader.join();
  ::WaitForSingleObject(child.get(), INFINITE);
  DWORD status = 0;
  ::GetExitCodeProcess(child.get(), &status);
  // A crash code above the int range turns negative: 0xC0000005 becomes -1073741819. There is no
  // 128 + signal form here.
  result.status = static_cast<int>(status);
  return result;
}

const std::string& dfncheckPath() {
  static const std::string path = systemPath(DFN_DFNCHECK_PATH);
  return path;
}

const std::string& dfndumpPath() {
  static const std::string path = systemPath(DFN_DFNDUMP_PATH);
  return path;
}

// Callers that pass this on leave options.user unset, which runProgram here requires.
std::optional<uid_t> unprivilegedUser() { return std::nullopt; }

}  // namespace dfn::testing
