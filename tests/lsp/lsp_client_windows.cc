// The client's side of the system on Windows: CreateProcessW with pipes that
// the C runtime's descriptors wrap, and a read that asks the pipe how much it
// holds, since a pipe cannot be polled there.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <stdexcept>

#include "lsp/lsp_client.h"
#include "support/system_path.h"

namespace dfn::testing {
namespace {

HANDLE processOf(void* process) { return static_cast<HANDLE>(process); }

// A descriptor of the C runtime for the pipe end `handle`.
int descriptorOf(HANDLE handle, int flags) {
  // The descriptor takes over the handle, so _close on it closes the handle as well. Binary mode
  // stops the runtime from translating line ends, which would upset the byte counts in
  // Content-Length.
  const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), flags | _O_BINARY);
  if (fd < 0) {
    throw std::runtime_error("_open_osfhandle failed");
  }
  return fd;
}

}  // namespace

const std::string& dfnlsPath() {
  static const std::string path = systemPath(DFN_DFNLS_PATH);
  return path;
}

LspClient::LspClient(const std::vector<std::string>& arguments) {
  char folder[MAX_PATH + 1];
  char name[MAX_PATH + 1];
  // With 0 as its number, GetTempFileNameA picks an unused name and creates the file, which
  // CreateFileA then opens again as an inheritable handle.
  if (::GetTempPathA(sizeof folder, folder) == 0 ||
      ::GetTempFileNameA(folder, "dls", 0, name) == 0) {
    throw std::runtime_error("no temporary file for the log");
  }
  logPath_ = name;
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // The sharing flags let log() open the file while the server still holds it.
  const HANDLE log = ::CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inheritable, CREATE_ALWAYS, 0, nullptr);
  HANDLE inRead = nullptr;
  HANDLE inWrite = nullptr;
  HANDLE outRead = nullptr;
  HANDLE outWrite = nullptr;
  // CreatePipe makes both ends inheritable, so the client's two are taken back. If the server
  // inherited inWrite, its input would not end when closeInput() closes the client's copy.
  if (log == INVALID_HANDLE_VALUE || ::CreatePipe(&inRead, &inWrite, &inheritable, 0) == 0 ||
      ::CreatePipe(&outRead, &outWrite, &inheritable, 0) == 0 ||
      ::SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0) == 0 ||
      ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0) == 0) {
    throw std::runtime_error("no pipes for dfnls");
  }
  // Windows passes one command line rather than a list. Each word is quoted so that a path with
  // spaces stays one argument, and the program's path comes first as argv[0].
  std::wstring line = L"\"" + widened(dfnlsPath()) + L"\"";
  for (const std::string& argument : arguments) {
    line += L" \"" + widened(argument) + L"\"";  // the tests' arguments hold no quote
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = outWrite;
  startup.hStdError = log;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, hence the mutable line.data(). TRUE lets the
  // server inherit the three handles named in `startup`.
  const bool started = ::CreateProcessW(widened(dfnlsPath()).c_str(), line.data(), nullptr, nullptr,
                                        TRUE, 0, nullptr, nullptr, &startup, &process) != 0;
  ::CloseHandle(inRead);
  ::CloseHandle(outWrite);
  ::CloseHandle(log);
  // The client's copies are closed by now. An open outWrite here would keep the pipe alive after
  // the server ends, and readSome() would not see the end of the output.
  if (!started) {
    throw std::runtime_error("CreateProcessW failed for " + dfnlsPath());
  }
  ::CloseHandle(process.hThread);
  // The handle stays open until the destructor, since waiting, reading the exit code and
  // terminating all need it.
  process_ = process.hProcess;
  toServer_ = descriptorOf(inWrite, 0);
  fromServer_ = descriptorOf(outRead, _O_RDONLY);
}

LspClient::~LspClient() {
  closeInput();
  if (fromServer_ >= 0) {
    ::_close(fromServer_);
  }
  // TerminateProcess returns before the process is gone, so the wait follows: the log file cannot
  // be removed while the server has it open.
  if (!status_) {
    ::TerminateProcess(processOf(process_), 1);
    ::WaitForSingleObject(processOf(process_), INFINITE);
  }
  ::CloseHandle(processOf(process_));
  std::remove(logPath_.c_str());
}

void LspClient::sendRaw(std::string_view bytes) {
  while (!bytes.empty()) {
    const int count = ::_write(toServer_, bytes.data(), static_cast<unsigned>(bytes.size()));
    if (count < 0) {
      throw std::runtime_error("cannot write to dfnls");
    }
    // _write may take fewer bytes than asked; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

bool LspClient::readSome(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const auto pipe = reinterpret_cast<HANDLE>(::_get_osfhandle(fromServer_));
  for (;;) {
    DWORD available = 0;
    if (::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) == 0) {
      return false;  // the server's output has ended
    }
    // _read would block on an empty pipe and overrun the timeout, so it is called only when bytes
    // are there. What does not fit in the chunk stays in the pipe for the next call.
    if (available > 0) {
      char chunk[65536];
      const int got = ::_read(fromServer_, chunk, sizeof chunk);
      if (got <= 0) {
        return false;
      }
      buffer_.append(chunk, static_cast<std::size_t>(got));
      return true;
    }
    // The time is checked after the pipe, so even a zero timeout gets one look at it.
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    ::Sleep(2);
  }
}

void LspClient::closeInput() {
  if (toServer_ >= 0) {
    ::_close(toServer_);
    // The mark makes a second call do nothing, so the destructor can follow a test that closed the
    // input itself.
    toServer_ = -1;
  }
}

int LspClient::wait() {
  if (!status_) {
    ::WaitForSingleObject(processOf(process_), INFINITE);
    // The exit code is asked for only after the wait, because a running process reports
    // STILL_ACTIVE instead.
    DWORD status = 0;
    ::GetExitCodeProcess(processOf(process_), &status);
    status_ = static_cast<int>(status);
  }
  return *status_;
}

}  // namespace dfn::testing
