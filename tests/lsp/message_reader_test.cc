// The message reader on byte streams cut into pieces of every size.
#include "lsp/message_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dfn::lsp {
namespace {

// The events of `bytes`, read `chunk` bytes at a time, as short texts.
std::vector<std::string> eventsOf(const std::string& bytes, std::size_t chunk,
                                  std::uint64_t limit = MessageReader::kDefaultBodyLimit) {
  MemoryInput input(bytes, chunk);
  MessageReader reader(input, limit);
  std::vector<std::string> events;
  for (;;) {
    const MessageReader::Event event = reader.next(true);
    // The breaks leave only the switch, so reading goes on after a message or a skipped block.
    // Nothing-yet returns like the end does, so a reader that stalls fails the comparison instead
    // of looping forever.
    switch (event.kind) {
      case MessageReader::Event::Kind::Message:
        events.push_back("message " + event.body);
        break;
      case MessageReader::Event::Kind::Skipped:
        events.push_back("skipped " + event.reason);
        break;
      case MessageReader::Event::Kind::NothingYet:
        events.emplace_back("nothing yet");
        return events;
      case MessageReader::Event::Kind::End:
        // A clean end has an empty reason and gives "end " with its trailing space.
        events.push_back("end " + event.reason);
        return events;
    }
  }
}

TEST(MessageReader, GivesTheSameEventsHoweverTheInputIsCut) {
  // Bodies are delimited by their length alone, so the next header may follow at once. The quoted
  // body has 5 bytes, its line feed included, and the last one promises 5 but has only 4.
  const std::string stream =
      "Content-Length: 2\r\n\r\n{}"
      "\r\n"  // an empty line between messages
      "content-length:3\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n[1]"
      "Content-Length: 5\n\n\"a\nb\""  // LF line ends
      "X-Other: 1\r\n\r\n"
      "Content-Length: -1\r\n\r\n"
      "Content-Length: 99999999999999999999\r\n\r\n"
      "Content-Length: 1\r\nContent-Length: 1\r\n\r\n7"
      "Content-Length:  0 \r\n\r\n"
      "Content-Length: 5\r\n\r\n{\"a\"";
  // The two bad lengths are -1 and a 20-digit number above the 64-bit maximum. Two equal
  // Content-Length lines are accepted and yield 7, and a length of 0 yields an empty message.
  const std::vector<std::string> expected = {
      "message {}",
      "message [1]",
      "message \"a\nb\"",
      "skipped a header block without Content-Length",
      "skipped a header block with a bad Content-Length",
      "skipped a header block with a bad Content-Length",
      "message 7",
      "message ",
      "end the input ended inside a message",
  };
  // Small sizes put cuts inside header names, line ends and bodies; 4096 hands over the whole
  // stream at once.
  for (const std::size_t chunk :
       {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{4096}}) {
    EXPECT_EQ(eventsOf(stream, chunk), expected) << "chunk " << chunk;
  }
}

TEST(MessageReader, SkipsBodiesOverTheLimitAndLongHeaderBlocks) {
  const std::string longLine(MessageReader::kMaxHeaderBlock + 10, 'h');
  // The limit is inclusive: with 10, a body of 11 bytes is skipped and one of 10 passes. A
  // Content-Length in an overlong block goes with that block, whether it stands before or after
  // the long line, so no body is taken for it.
  const std::string stream = "Content-Length: 11\r\n\r\n0123456789A" + longLine +
                             "\r\nContent-Length: 1\r\n\r\n"  // the same long block
                             "Content-Length: 10\r\n\r\n0123456789" +
                             "Content-Length: 1\r\n" + longLine +
                             "\r\n\r\nContent-Length: 1\r\n\r\nZ";
  const std::vector<std::string> expected = {
      "skipped a message of 11 bytes, over the limit of 10 bytes",
      "skipped a header block longer than 8192 bytes",
      "message 0123456789",
      "skipped a header block longer than 8192 bytes",
      "message Z",
      "end ",
  };
  // The largest size exceeds the stream's length, so everything comes in one read.
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::size_t{100000}}) {
    EXPECT_EQ(eventsOf(stream, chunk, 10), expected) << "chunk " << chunk;
  }
}

TEST(MessageReader, EndsCleanlyOnlyBetweenMessages) {
  EXPECT_EQ(eventsOf("", 4096), std::vector<std::string>{"end "});
  // A header cut short already counts as being inside a message.
  EXPECT_EQ(eventsOf("Content-Len", 4096),
            std::vector<std::string>{"end the input ended inside a message"});
  // The length is over the limit of 10, yet no skip is reported, because the input ends before the
  // body has been passed.
  EXPECT_EQ(eventsOf("Content-Length: 100\r\n\r\n", 4096, 10),
            std::vector<std::string>{"end the input ended inside a message"});
}

}  // namespace
}  // namespace dfn::lsp
