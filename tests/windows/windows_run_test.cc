// dfncheck and dfndump as Windows programs: CR LF on every line but
// dfndump's records, paths joined with "\", names outside any ANSI code page
// checked and shown in UTF-8, and a closed pipe that ends the run quietly.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_program.h"
#include "support/system_path.h"
#include "support/temp_tree.h"

namespace dfn::testing {
namespace {

#if defined(DFN_DFNLS_PATH)
// The static string is built on the first call and lives until the program ends, so returning a
// reference to it is sound.
const std::string& dfnlsPath() {
  static const std::string path = systemPath(DFN_DFNLS_PATH);
  return path;
}
#endif

ProgramResult run(const std::string& program, const std::vector<std::string>& arguments,
                  const RunOptions& options = {}) {
  return runProgram(program, arguments, options);
}

// A data directory with every category directory, `faulty` (relative to the
// data directory) holding a "{" before any header.
std::string plantData(const TempTree& tree, const std::string& faulty = "") {
  // The category numbers the tests pass fit this order counted from 0: a fault planted under items
  // is found with 0, under npc with 1 and under spells with 8.
  for (const char* category :
       {"items",  "npc",     "create",    "regions", "misc",     "skills", "location",  "menus",
        "spells", "newbie",  "titles",    "advance", "house",    "colors", "spawn",     "html",
        "race",   "weather", "harditems", "command", "msgboard", "carve",  "creatures", "maps"}) {
    tree.makeDirectory(std::string("data/") + category);
  }
  // With no `faulty` the tree holds empty categories. A path such as items/deep/er/bad.dfn relies
  // on `write` to make the directories below the category, since the loop makes just the top one.
  if (!faulty.empty()) {
    tree.write("data/" + faulty, "{\n");
  }
  return tree.path("data");
}

TEST(WindowsLines, ProgressSuccessAndFaultLinesEndInCrLf) {
  const TempTree tree;
  const std::string data = plantData(tree, "npc/bad.dfn");
  EXPECT_EQ(run(dfncheckPath(), {data, "0"}),
            (ProgramResult{"Checking category: 0\r\nNo syntax errors detected \r\n", "", 0}));
  EXPECT_EQ(run(dfncheckPath(), {data}),
            (ProgramResult{"Checking items...\r\nChecking npcs...\r\n",
                           "Section start found before section header at line: 0 in file: " + data +
                               "\\npc\\bad.dfn\r\n",
                           1}));
  EXPECT_EQ(run(dfndumpPath(), {data, "1"}),
            (ProgramResult{"",
                           "Section start found before section header at line: 0 in file: " + data +
                               "\\npc\\bad.dfn\r\n",
                           1}));
  EXPECT_EQ(run(dfncheckPath(), {}), (ProgramResult{"",
                                                    "Requires the file name to check\r\n"
                                                    "See dfncheck --help for how to run it.\r\n",
                                                    1}));
}

TEST(WindowsLines, DfndumpRecordsEndInALineFeedOnly) {
  const TempTree tree;
  // Section A ends its lines in CR LF and section B in LF. A CR in the output would therefore show
  // either one carried over from the input or one added on writing.
  const std::string file = tree.write("a.dfn", "[A]\r\n{\r\nNAME=a\r\n}\r\n[B]\n{\n}\n");
  const ProgramResult dump = run(dfndumpPath(), {file});
  // A failed run ends the test here, because the substr below needs at least two characters of
  // output.
  ASSERT_EQ(dump.status, 0) << dump.err;
  EXPECT_EQ(dump.out.find('\r'), std::string::npos) << dump.out;
  EXPECT_EQ(dump.out.substr(dump.out.size() - 2), "}\n");
  // Two sections must give exactly two line feeds, one record to a line, however many lines each
  // section took in the file.
  std::size_t lines = 0;
  for (const char c : dump.out) {
    lines += c == '\n' ? 1 : 0;
  }
  EXPECT_EQ(lines, 2U);
}

TEST(WindowsPaths, CategoryAndWalkJoinWithBackslash) {
  const TempTree tree;
  // The file lies two directories below its category, so the path shown comes from both joins:
  // data directory to category, and each step of the walk below it.
  const std::string data = plantData(tree, "items/deep/er/bad.dfn");
  const std::string fault = "Section start found before section header at line: 0 in file: ";
  RunOptions inTree;
  // Running inside the tree lets the data directory be typed as a relative path, and the fault
  // line must begin with it as typed.
  inTree.workingDirectory = tree.root();
  // A separator is added only where the typed path does not end in one, and a typed "/" is kept:
  // "data" becomes "data\items", while "data/" becomes "data/items" with backslashes from there
  // on.
  for (const auto& [typed, shown] : std::vector<std::pair<std::string, std::string>>{
           {"data", "data\\items\\deep\\er\\bad.dfn"},
           {"data\\", "data\\items\\deep\\er\\bad.dfn"},
           {"data/", "data/items\\deep\\er\\bad.dfn"},
           {".\\data", ".\\data\\items\\deep\\er\\bad.dfn"}}) {
    EXPECT_EQ(run(dfncheckPath(), {typed, "0"}, inTree),
              (ProgramResult{"Checking category: 0\r\n", fault + shown + "\r\n", 1}))
        << typed;
  }
  EXPECT_EQ(run(dfncheckPath(), {"data\\", "4"}, inTree).status, 0);
  // The missing directory is noticed before any progress line is written, and the message repeats
  // the path as typed.
  EXPECT_EQ(run(dfncheckPath(), {"nowhere\\data", "4"}, inTree),
            (ProgramResult{"", "Does not exist: nowhere\\data\r\n", 1}));
}

TEST(WindowsPaths, NamesOutsideAnyAnsiCodePageAreCheckedAndShownInUtf8) {
  const TempTree tree;
  // Greek, Japanese and a character outside the Basic Multilingual Plane.
  const std::string name = "\xCE\xA9mega-\xE6\x97\xA5\xE6\x9C\xAC-\xF0\x9F\x97\xA1.dfn";
  const std::string data = plantData(tree, "spells/" + name);
  // Here the name is found by walking the directory; in the second run below it arrives as an
  // argument. Both must show the same UTF-8 bytes the file was created with.
  EXPECT_EQ(run(dfncheckPath(), {data, "8"}),
            (ProgramResult{"Checking category: 8\r\n",
                           "Section start found before section header at line: 0 in file: " + data +
                               "\\spells\\" + name + "\r\n",
                           1}));
  const std::string clean = tree.write(name, "[A]\n{\n}\n");
  EXPECT_EQ(run(dfncheckPath(), {clean}),
            (ProgramResult{"No syntax errors detected in " + clean + "\r\n", "", 0}));
}

TEST(WindowsFiles, AreReadByteForByte) {
  const TempTree tree;
  // A 0x1A ends the file; a CR that is no part of a CR LF stays in its line.
  const std::string ended = tree.write("ended.dfn", "[A]\r\n{\r\n}\r\n\x1A{\r\n");
  // The "{" behind the 0x1A follows a closed section and has no header, so it would be a fault if
  // it were read. Status 0 shows that reading stopped before it.
  EXPECT_EQ(run(dfncheckPath(), {ended}).status, 0);
  const std::string lone = tree.write("lone.dfn", "[A]\r{\r\n}\r\n");
  EXPECT_EQ(
      run(dfncheckPath(), {lone}),
      (ProgramResult{
          "", "Section end found before section header at line: 1 in file: " + lone + "\r\n", 1}));
}

TEST(WindowsOutput, AReaderThatGoesAwayEndsTheRunQuietly) {
  const TempTree tree;
  std::string large;
  // The sections come to roughly 750 KB, so that the dump is far more than a pipe usually buffers
  // and is still being written when the reader goes.
  for (int i = 0; i < 20000; ++i) {
    large += "[S" + std::to_string(i) + "]\n{\nNAME=section number " + std::to_string(i) + "\n}\n";
  }
  const std::string file = tree.write("large.dfn", large);
  RunOptions closed;
  closed.readerGoesAway = true;
  // The broken pipe brings no message on standard error, yet the status is 1, so a caller can
  // still tell that the dump was not completed.
  EXPECT_EQ(run(dfndumpPath(), {file}, closed), (ProgramResult{"", "", 1}));
}

#if defined(DFN_DFNLS_PATH)  // built with the language server
// The messages of a Content-Length framed stream, which must be nothing else.
std::vector<std::string> framedMessages(std::string_view stream) {
  // Each round takes one frame off the front of `stream`: header name, length, blank line, body.
  // For "Content-Length: 2\r\n\r\n{}" the name goes first, `end` is 1, `length` is 2, and five
  // more characters go before "{}" is stored.
  std::vector<std::string> messages;
  constexpr std::string_view kHeader = "Content-Length: ";
  while (!stream.empty()) {
    // A stray byte between frames, or a body longer than its stated length, leaves the stream
    // without a header at its front. The failure is recorded and the messages read so far are
    // returned.
    if (!stream.starts_with(kHeader)) {
      ADD_FAILURE() << "no header at: " << stream.substr(0, 40);
      break;
    }
    stream.remove_prefix(kHeader.size());
    const std::size_t end = stream.find("\r\n\r\n");
    const std::size_t length = std::stoul(std::string(stream.substr(0, end)));
    stream.remove_prefix(end + 4);
    messages.emplace_back(stream.substr(0, length));
    // remove_prefix must not go beyond the view's end, so a body shorter than its stated length
    // just empties the stream and ends the loop.
    stream.remove_prefix(std::min(length, stream.size()));
  }
  return messages;
}

// The length counts the bytes of the body, as the protocol asks, not its characters.
std::string framed(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(WindowsLanguageServer, FramesInBinaryModeAndNamesFilesByTheirWindowsPaths) {
  const TempTree tree;
  const std::string input = tree.write(
      "input.bin",
      framed(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}})") +
          framed(R"({"jsonrpc":"2.0","method":"initialized","params":{}})") +
          framed(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":)"
                 R"({"uri":"file:///C:/Server/data/items/bad.dfn","languageId":"dfn",)"
                 R"("version":1,"text":"[A]\r\n{\r\nNAME=a\r\n[B]\r\n"}}})") +
          framed(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})") +
          framed(R"({"jsonrpc":"2.0","method":"exit"})"));
  RunOptions options;
  options.stdinPath = input;
  const ProgramResult result = run(dfnlsPath(), {"--stdio"}, options);
  // A language server exits with 0 when shutdown came before exit, so the order of the last two
  // messages matters here.
  EXPECT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> messages = framedMessages(result.out);
  // The checks in the loop run just for diagnostics messages. Without this flag a server that
  // published none would pass.
  bool published = false;
  for (const std::string& message : messages) {
    if (message.find("textDocument/publishDiagnostics") != std::string::npos) {
      published = true;
      EXPECT_NE(message.find(R"("uri":"file:///C:/Server/data/items/bad.dfn")"), std::string::npos)
          << message;
      // The raw string holds the message as JSON, where each doubled backslash stands for one. The
      // URI keeps its forward slashes while the text names the Windows path.
      EXPECT_NE(message.find("Section header found while in section or after sectionheader 'A' "
                             R"(at line 3 in file: C:\\Server\\data\\items\\bad.dfn)"),
                std::string::npos)
          << message;
    }
  }
  EXPECT_TRUE(published) << result.out;
}
#endif

// A crash ends a program with the exception's code, never with status 0 and
// never waiting for a debugger.
TEST(WindowsCrashes, EndTheProgramWithAFailingStatus) {
  const ProgramResult crashed = run(systemPath(DFN_CRASH_PATH), {});
  // The exception code has its top bit set and would be negative as a signed 32-bit status, hence
  // the cast.
  EXPECT_EQ(static_cast<unsigned>(crashed.status), 0xC000001DU);  // an illegal instruction
  EXPECT_EQ(crashed.out, "");
}

TEST(WindowsFiles, ALinkOrJunctionToADirectoryIsNotEntered) {
  GTEST_SKIP() << "under wine: wine makes no symbolic links or junctions";
}

TEST(WindowsFiles, ANameThatIsNoUnicodeEndsTheCheck) {
  GTEST_SKIP() << "under wine: wine makes no file whose name holds an unpaired surrogate";
}

// The command line is UTF-16: an argument with an unpaired surrogate cannot
// be shown, and ends the run before anything is checked.
TEST(WindowsArguments, AnArgumentThatIsNoUnicodeEndsTheRun) {
  const TempTree tree;
  // `run` takes its arguments as byte strings, which cannot carry an unpaired UTF-16 surrogate, so
  // this test starts the process itself and collects standard error in a file.
  const std::string errPath = tree.path("err.txt");
  // The child can use the file as its standard error only if the handle is inheritable and
  // CreateProcessW is told to pass handles on; both TRUE values are needed.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE err = ::CreateFileW(widened(errPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                   &inheritable, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(err, INVALID_HANDLE_VALUE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = err;
  const std::wstring program = widened(dfncheckPath());
  // CreateProcessW may write into its command line, so this must be a modifiable string. The
  // quotes keep a program path with spaces as one argument. The surrogate is followed by a space,
  // which leaves it unpaired.
  std::wstring line = L"\"" + program + L"\" data\xD800 7";
  PROCESS_INFORMATION process{};
  ASSERT_NE(::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             nullptr, &startup, &process),
            0);
  ::CloseHandle(err);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  EXPECT_EQ(status, 1U);
  // The file is read after the process has ended, when its output is complete. Arguments count
  // from 1 after the program's name, so the one with the surrogate is argument 1.
  EXPECT_EQ(readFile(errPath), "Can not convert argument 1 to UTF-8\r\n");
}

}  // namespace
}  // namespace dfn::testing
