#include "app/json_lines.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/output.h"
#include "concurrency/ordered_pool.h"
#include "script/section_access.h"

namespace dfn {
namespace {

// The writers below put their bytes at `at` and return the end of what they
// wrote; the caller has made room for the bound of what they may write.

// One byte of a text becomes at most six: \u00XX.
constexpr std::size_t kMaxBytesPerByte = 6;
// A number of 64 bits takes at most 20 bytes.
constexpr std::size_t kMaxNumberBytes = 20;

enum class ByteForm : std::uint8_t { Plain, TwoBytes, ShortEscape, UnicodeEscape };

// How each byte is written: as itself, as the two UTF-8 bytes of U+0080 to
// U+00FF, as a backslash and a letter, or as \u00XX.
constexpr std::array<ByteForm, 256> kByteForms = [] {
  std::array<ByteForm, 256> forms{};
  for (std::size_t byte = 0; byte < forms.size(); ++byte) {
    if (byte >= 0x80) {
      forms[byte] = ByteForm::TwoBytes;
    } else if (byte < 0x20) {
      forms[byte] = ByteForm::UnicodeEscape;
    }
  }
  for (const unsigned char byte : {'"', '\\', '\b', '\f', '\n', '\r', '\t'}) {
    forms[byte] = ByteForm::ShortEscape;
  }
  return forms;
}();

char shortEscapeLetter(unsigned char byte) {
  switch (byte) {
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    default:
      return static_cast<char>(byte);  // '"' and '\\' stand for themselves
  }
}

char* writeRaw(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// The texts of -1 to 999, four bytes each with the length apart. Most
// numbers of an entry lie there (the tag id, most converted numbers, the
// line numbers of small files): one fixed-size copy writes them.
struct SmallNumber {
  std::array<char, 4> text{};
  std::uint8_t length = 0;
};
constexpr int kSmallestNumber = -1;
constexpr int kSmallNumberCount = 1001;

constexpr std::array<SmallNumber, kSmallNumberCount> kSmallNumbers = [] {
  std::array<SmallNumber, kSmallNumberCount> numbers{};
  numbers[0] = {{'-', '1'}, 2};
  for (int value = 0; value < kSmallNumberCount - 1; ++value) {
    SmallNumber& number = numbers[static_cast<std::size_t>(value) + 1];
    int divisor = 1;
    while (divisor * 10 <= value) {
      divisor *= 10;
    }
    for (; divisor > 0; divisor /= 10) {
      number.text[number.length++] = static_cast<char>('0' + value / divisor % 10);
    }
  }
  return numbers;
}();

char* writeNumber(char* at, std::int64_t number) {
  if (number >= kSmallestNumber && number < kSmallestNumber + kSmallNumberCount) {
    // Room for kMaxNumberBytes is made, so all four bytes may be written.
    const SmallNumber& small = kSmallNumbers[static_cast<std::size_t>(number - kSmallestNumber)];
    std::memcpy(at, small.text.data(), small.text.size());
    return at + small.length;
  }
  return std::to_chars(at, at + kMaxNumberBytes, number).ptr;
}

char* writeEscaped(char* at, unsigned char byte) {
  static constexpr std::string_view kHex = "0123456789abcdef";
  switch (kByteForms[byte]) {
    case ByteForm::Plain:
      *at++ = static_cast<char>(byte);
      break;
    case ByteForm::TwoBytes:
      *at++ = static_cast<char>(0xC0U | (byte >> 6U));
      *at++ = static_cast<char>(0x80U | (byte & 0x3FU));
      break;
    case ByteForm::ShortEscape:
      *at++ = '\\';
      *at++ = shortEscapeLetter(byte);
      break;
    case ByteForm::UnicodeEscape:
      at = writeRaw(at, "\\u00");
      *at++ = kHex[byte >> 4U];
      *at++ = kHex[byte & 0xFU];
      break;
  }
  return at;
}

// Room for writeString(bytes).
constexpr std::size_t stringBound(std::size_t size) { return 2 + kMaxBytesPerByte * size; }

// Whether the eight bytes of `word` are all plain: none is below 0x20, none
// has its high bit set, and none is '"' or '\\'.
constexpr bool allPlain(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  const auto hasZeroByte = [](std::uint64_t w) { return (w - kOnes) & ~w & kHighBits; };
  const std::uint64_t below0x20 = (word - kOnes * 0x20) & ~word & kHighBits;
  return ((word & kHighBits) | below0x20 | hasZeroByte(word ^ (kOnes * '"')) |
          hasZeroByte(word ^ (kOnes * '\\'))) == 0;
}

char* writeString(char* at, std::string_view bytes) {
  *at++ = '"';
  std::size_t i = 0;
  // Eight plain bytes at a time, as they are; the rest one by one.
  for (std::uint64_t word = 0; i + sizeof word <= bytes.size(); i += sizeof word) {
    std::memcpy(&word, bytes.data() + i, sizeof word);
    if (!allPlain(word)) {
      break;
    }
    std::memcpy(at, &word, sizeof word);
    at += sizeof word;
  }
  for (; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (kByteForms[byte] == ByteForm::Plain) {
      *at++ = bytes[i];
    } else {
      at = writeEscaped(at, byte);
    }
  }
  *at++ = '"';
  return at;
}

// Whether no byte of `bytes` needs an escape.
bool isPlain(std::string_view bytes) {
  std::size_t i = 0;
  for (std::uint64_t word = 0; i + sizeof word <= bytes.size(); i += sizeof word) {
    std::memcpy(&word, bytes.data() + i, sizeof word);
    if (!allPlain(word)) {
      return false;
    }
  }
  for (; i < bytes.size(); ++i) {
    if (kByteForms[static_cast<unsigned char>(bytes[i])] != ByteForm::Plain) {
      return false;
    }
  }
  return true;
}

// Copies `text` like writeRaw. The texts of an entry are mostly short: up to
// 16 bytes they are copied by two fixed-size copies that overlap, which the
// compiler makes into plain loads and stores instead of a library call.
char* writeShortRaw(char* at, std::string_view text) {
  const char* from = text.data();
  const std::size_t size = text.size();
  if (size >= 8 && size <= 16) {
    std::memcpy(at, from, 8);
    std::memcpy(at + size - 8, from + size - 8, 8);
  } else if (size >= 4 && size < 8) {
    std::memcpy(at, from, 4);
    std::memcpy(at + size - 4, from + size - 4, 4);
  } else if (size > 16) {
    std::memcpy(at, from, size);
  } else {
    for (std::size_t i = 0; i < size; ++i) {
      at[i] = from[i];
    }
  }
  return at + size;
}

// A string known to need no escape.
char* writePlainString(char* at, std::string_view bytes) {
  *at++ = '"';
  at = writeShortRaw(at, bytes);
  *at++ = '"';
  return at;
}

// The names, the punctuation and the numbers of one entry's object.
constexpr std::size_t kEntryFixedBound = 160 + 3 * kMaxNumberBytes;

std::size_t entryBound(const KeyValue& entry) {
  return kEntryFixedBound +
         stringBound(entry.rawLine.size() + entry.key.size() + entry.upperKey.size() +
                     entry.value.size() + entry.tagText.size() + entry.convertedText.size());
}

char* writeEntry(char* at, const KeyValue& entry) {
  // Every other text of an entry is a part of its line or the upper-cased
  // copy of one, and upper-casing makes no byte need an escape: when the line
  // needs none, none of them does.
  const auto writeText = isPlain(entry.rawLine) ? writePlainString : writeString;
  at = writeRaw(at, "{\"lineNumber\":");
  at = writeNumber(at, entry.lineNumber);
  at = writeRaw(at, ",\"rawLine\":");
  at = writeText(at, entry.rawLine);
  at = writeRaw(at, ",\"key\":");
  at = writeText(at, entry.key);
  at = writeRaw(at, ",\"upperKey\":");
  at = writeText(at, entry.upperKey);
  at = writeRaw(at, ",\"value\":");
  at = writeText(at, entry.value);
  at = writeRaw(at, ",\"tagId\":");
  at = writeNumber(at, entry.tagId);
  at = writeRaw(at, ",\"tagText\":");
  at = writeText(at, entry.tagText);
  at = writeRaw(at, ",\"convertedText\":");
  at = writeText(at, entry.convertedText);
  at = writeRaw(at, ",\"convertedNumber\":");
  at = writeNumber(at, entry.convertedNumber);
  *at++ = '}';
  return at;
}

// The names, the punctuation and the numbers of a section line's head.
constexpr std::size_t kHeadFixedBound = 80 + 2 * kMaxNumberBytes;

std::size_t headBound(std::string_view key, const DataSection& section) {
  return kHeadFixedBound +
         stringBound(key.size() + section.header().size() + section.filePath().size());
}

char* writeHead(char* at, std::int32_t category, std::string_view key, const DataSection& section) {
  at = writeRaw(at, "{\"category\":");
  at = writeNumber(at, category);
  at = writeRaw(at, ",\"key\":");
  at = writeString(at, key);
  at = writeRaw(at, ",\"header\":");
  at = writeString(at, section.header());
  at = writeRaw(at, ",\"filePath\":");
  at = writeString(at, section.filePath());
  at = writeRaw(at, ",\"lineNumber\":");
  at = writeNumber(at, section.lineNumber());
  return writeRaw(at, ",\"entries\":[");
}

constexpr std::string_view kSectionTail = "]}\n";

// Appends what `write` puts at a pointer, given room for `bound` bytes.
template <typename Write>
void appendWritten(std::string& out, std::size_t bound, Write write) {
  const std::size_t start = out.size();
  out.resize(start + bound);
  char* end = write(out.data() + start);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

// Where a part of the lines is written: it grows as needed and keeps its
// size for the next part. A part that could not be written keeps its fault.
// Each is alone on its cache line: the threads that write neighbouring parts
// would otherwise pass the line between them at every entry.
class alignas(64) PartBuffer {
 public:
  // Room for `bound` more bytes, at the returned pointer.
  char* room(std::size_t bound) {
    if (used_ + bound > bytes_.size()) {
      bytes_.resize(std::max({2 * bytes_.size(), used_ + bound, kFirstSize}));
    }
    return bytes_.data() + used_;
  }
  void wrote(const char* end) { used_ = static_cast<std::size_t>(end - bytes_.data()); }
  std::string_view text() const { return {bytes_.data(), used_}; }
  void clear() {
    used_ = 0;
    fault_ = nullptr;
  }
  void keepFault(std::exception_ptr fault) { fault_ = std::move(fault); }
  // Raises the kept fault.
  void raiseFault() const {
    if (fault_) {
      std::rethrow_exception(fault_);
    }
  }

 private:
  static constexpr std::size_t kFirstSize = std::size_t{256} * 1024;
  std::string bytes_;
  std::size_t used_ = 0;
  std::exception_ptr fault_;
};

// Runs `task(0)` to `task(count - 1)` on the threads of `executor`, the
// calling one included, and returns when all have run. `task` must not raise.
void runEach(Executor& executor, std::size_t count, const std::function<void(std::size_t)>& task) {
  if (count == 1) {  // not handed to a worker to wait for it
    task(0);
    return;
  }
  OrderedPool pool(executor, [&](std::size_t index, unsigned /*runner*/) { task(index); });
  for (std::size_t index = 0; index < count; ++index) {
    pool.addTask();
  }
  for (std::size_t index = 0; index < count; ++index) {
    pool.awaitTask(index);
  }
}

// Sections lie in filing order in memory and are read in key order: the
// section a few pairs ahead is fetched into the cache while this one is
// read.
constexpr std::size_t kPrefetchAhead = 8;

using Pairs = std::vector<const SectionStore::value_type*>;

// Fetches into the cache the pair two strides ahead of `at` and the section
// of the one a stride ahead, whose pair was fetched a stride before.
void prefetchAhead(const Pairs& pairs, std::size_t at, std::size_t end) {
  if (at + 2 * kPrefetchAhead < end) {
    __builtin_prefetch(pairs[at + 2 * kPrefetchAhead]);
  }
  if (at + kPrefetchAhead < end) {
    __builtin_prefetch(pairs[at + kPrefetchAhead]->second.get());
  }
}

// Stores of fewer pairs have their steps counted on the calling thread alone.
constexpr std::size_t kPairsToCountInParallel = 16384;

// The steps of each pair's line (see below), in the order of `pairs`. The
// sections are read where they lie, which the key order scatters: on
// several threads, a run of the pairs each.
void countSteps(Executor& executor, const Pairs& pairs, std::vector<std::size_t>& steps) {
  steps.resize(pairs.size());
  const std::size_t runs =
      pairs.size() < kPairsToCountInParallel ? 1 : std::min<std::size_t>(executor.threads(), 64);
  runEach(executor, runs, [&](std::size_t run) {
    const std::size_t to = pairs.size() * (run + 1) / runs;
    for (std::size_t at = pairs.size() * run / runs; at < to; ++at) {
      prefetchAhead(pairs, at, to);
      steps[at] = pairs[at]->second->entryCount() + 1;
    }
  });
}

// A place in the lines of the ordered pairs: pair `pair`, step `step`. A
// section of n entries takes the steps 0 to n: step k < n writes entry k
// (after the head, at k = 0), step n the end of the line (after the head,
// when there is no entry).
struct LinePosition {
  std::size_t pair = 0;
  std::size_t step = 0;
};

// Steps per part: some hundred kilobytes of lines, so that a part is worth
// a thread's while and the parts held ahead stay small, however large a
// section is. The parts are the same for any number of threads, and so are
// the writes to the output.
constexpr std::size_t kStepsPerPart = 1024;

// Where each part starts, the first at the start.
void findPartStarts(const std::vector<std::size_t>& stepsByPair,
                    std::vector<LinePosition>& starts) {
  starts.assign(1, {0, 0});
  std::size_t before = 0;  // steps before the current section
  std::size_t next = kStepsPerPart;
  for (std::size_t pair = 0; pair < stepsByPair.size(); ++pair) {
    const std::size_t steps = stepsByPair[pair];
    for (; next < before + steps; next += kStepsPerPart) {
      starts.push_back({pair, next - before});
    }
    before += steps;
  }
}

// Writes the lines of `pairs` from `from` up to `to`, which is not written.
void writePart(PartBuffer& out, const Pairs& pairs, const std::vector<std::size_t>& steps,
               std::int32_t category, LinePosition from, LinePosition to) {
  for (LinePosition at = from; at.pair < to.pair || (at.pair == to.pair && at.step < to.step);
       at = {at.pair + 1, 0}) {
    prefetchAhead(pairs, at.pair, pairs.size());
    const std::string& key = pairs[at.pair]->first;
    const DataSection* section = pairs[at.pair]->second.get();
    const std::size_t entries = steps[at.pair] - 1;
    const std::size_t end = at.pair == to.pair ? to.step : entries + 1;
    for (std::size_t step = at.step; step < end; ++step) {
      if (step == 0) {
        out.wrote(writeHead(out.room(headBound(key, *section)), category, key, *section));
      }
      if (step == entries) {
        out.wrote(writeRaw(out.room(kSectionTail.size()), kSectionTail));
        break;
      }
      const KeyValue entry = section->entry(step);
      char* place = out.room(1 + entryBound(entry));
      if (step > 0) {
        *place++ = ',';
      }
      out.wrote(writeEntry(place, entry));
    }
  }
}

// The parts of one store's lines, made by the runners, each into a slot of
// a ring, and written out in order by the calling thread. Part p goes to slot
// p % slots, once part p - slots has been written out of it: the runners
// make at most a ring's worth ahead. The calling thread, while its part is
// not there yet, makes the next one itself when its slot is free; so one
// thread makes them all when there is no other.
class PartRing {
 public:
  explicit PartRing(std::size_t slots) : slots_(slots) {}

  // Makes ready to make `parts` parts with `make(part, buffer)`, which must
  // not raise.
  void start(std::size_t parts, std::function<void(std::size_t, PartBuffer&)> make) {
    parts_ = parts;
    make_ = std::move(make);
    next_ = 0;
    written_ = 0;
    stopping_ = false;
    for (Slot& slot : slots_) {  // a run that stopped may have left parts
      slot.made = 0;
      slot.buffer.clear();
    }
  }

  // A runner's work: makes parts until there are none left or stop() is
  // called.
  void run() {
    std::unique_lock lock(mutex_);
    while (!stopping_ && next_ < parts_) {
      const std::size_t part = next_++;
      Slot& slot = slotOf(part);
      slot.freed.wait(lock, [&] { return stopping_ || part < written_ + slots_.size(); });
      if (stopping_) {
        return;
      }
      makeInSlot(lock, part);
    }
  }

  // Writes the parts out in order, making what it can meanwhile. Raises what
  // `output` raises and the fault a part kept.
  void writeOut(Output& output) {
    for (std::size_t part = 0; part < parts_; ++part) {
      Slot& slot = slotOf(part);
      {
        std::unique_lock lock(mutex_);
        while (slot.made != part + 1) {
          if (next_ < parts_ && next_ < written_ + slots_.size()) {
            makeInSlot(lock, next_++);
          } else {
            writerWaits_ = true;
            partMade_.wait(lock);
            writerWaits_ = false;
          }
        }
      }
      slot.buffer.raiseFault();
      output.write(slot.buffer.text());
      slot.buffer.clear();
      {
        const std::scoped_lock lock(mutex_);
        slot.made = 0;
        written_ = part + 1;
      }
      slot.freed.notify_all();  // the runner of part + slots, if it waits
    }
  }

  // The runners stop at once: the parts will not be written.
  void stop() {
    {
      const std::scoped_lock lock(mutex_);
      stopping_ = true;
    }
    for (Slot& slot : slots_) {
      slot.freed.notify_all();
    }
  }

 private:
  struct Slot {
    PartBuffer buffer;
    std::size_t made = 0;  // part + 1 of the part made in it and not written out, or 0
    std::condition_variable freed;
  };

  Slot& slotOf(std::size_t part) { return slots_[part % slots_.size()]; }

  // Makes `part`, whose slot is free, without the lock.
  void makeInSlot(std::unique_lock<std::mutex>& lock, std::size_t part) {
    Slot& slot = slotOf(part);
    lock.unlock();
    make_(part, slot.buffer);
    lock.lock();
    slot.made = part + 1;
    if (writerWaits_) {
      partMade_.notify_one();
    }
  }

  std::vector<Slot> slots_;
  std::function<void(std::size_t, PartBuffer&)> make_;
  std::mutex mutex_;
  std::condition_variable partMade_;  // the calling thread waits for its part
  bool writerWaits_ = false;
  std::size_t parts_ = 0;
  std::size_t next_ = 0;     // the next part to make
  std::size_t written_ = 0;  // the parts written out
  bool stopping_ = false;
};

}  // namespace

struct SectionLineWriter::Workspace {
  explicit Workspace(std::size_t slots) : ring(slots) {}
  std::vector<internal::OrderedKey> keys;  // for the store's sort
  std::vector<std::size_t> steps;          // by pair, in key order
  std::vector<LinePosition> starts;
  PartRing ring;  // its buffers kept for the next store
};

// Parts are made ahead by the workers, two per thread, and go out in order.
SectionLineWriter::SectionLineWriter(Executor& executor)
    : executor_(executor),
      threads_(executor.threads()),
      workspace_(std::make_unique<Workspace>(threads_ > 1 ? 2 * std::size_t{threads_} : 1)) {}

SectionLineWriter::SectionLineWriter(unsigned threads)
    : ownExecutor_(std::make_unique<Executor>(threads)),
      executor_(*ownExecutor_),
      threads_(executor_.threads()),
      workspace_(std::make_unique<Workspace>(threads_ > 1 ? 2 * std::size_t{threads_} : 1)) {}

SectionLineWriter::~SectionLineWriter() = default;

// The parts are made on the workers, each into a place of the ring, and
// written out in order by the calling thread, which makes them itself when
// there is no other. A part that raises keeps its fault, raised here when
// its turn comes; a fault ends the writing, and the parts made ahead are
// not written.
void SectionLineWriter::write(Output& output, std::int32_t category, const SectionStore& store) {
  const Pairs& pairs = internal::SectionAccess::sortedView(
      store, threads_,
      [this](std::size_t count, const std::function<void(std::size_t)>& task) {
        runEach(executor_, count, task);
      },
      workspace_->keys);
  std::vector<std::size_t>& steps = workspace_->steps;
  countSteps(executor_, pairs, steps);
  std::vector<LinePosition>& starts = workspace_->starts;
  findPartStarts(steps, starts);
  const std::size_t parts = starts.size();
  PartRing& ring = workspace_->ring;
  ring.start(parts, [&](std::size_t part, PartBuffer& buffer) {
    const LinePosition to = part + 1 < parts ? starts[part + 1] : LinePosition{pairs.size(), 0};
    try {
      writePart(buffer, pairs, steps, category, starts[part], to);
    } catch (...) {  // no room for the part: raised where it is written out
      buffer.keepFault(std::current_exception());
    }
  });
  // Each worker runs the ring until the parts are made; should a worker not
  // start, its run finds nothing left when it is awaited.
  OrderedPool pool(executor_, [&](std::size_t /*task*/, unsigned /*runner*/) { ring.run(); });
  struct StopOnFault {
    explicit StopOnFault(PartRing& stopped) : ring(stopped) {}
    PartRing& ring;
    bool done = false;
    StopOnFault(const StopOnFault&) = delete;
    StopOnFault& operator=(const StopOnFault&) = delete;
    StopOnFault(StopOnFault&&) = delete;
    StopOnFault& operator=(StopOnFault&&) = delete;
    ~StopOnFault() {
      if (!done) {
        ring.stop();
      }
    }
  } stopOnFault(ring);
  const std::size_t workers = std::min<std::size_t>(threads_, parts) - 1;
  for (std::size_t worker = 0; worker < workers; ++worker) {
    pool.addTask();
  }
  ring.writeOut(output);
  stopOnFault.done = true;
  for (std::size_t worker = 0; worker < workers; ++worker) {
    pool.awaitTask(worker);
  }
}

void appendJsonString(std::string& out, std::string_view bytes) {
  appendWritten(out, stringBound(bytes.size()),
                [bytes](char* at) { return writeString(at, bytes); });
}

void appendSectionLine(std::string& out, std::int32_t category, std::string_view key,
                       const DataSection& section) {
  appendWritten(out, headBound(key, section),
                [&](char* at) { return writeHead(at, category, key, section); });
  for (std::size_t i = 0; i < section.entryCount(); ++i) {
    const KeyValue entry = section.entry(i);
    appendWritten(out, 1 + entryBound(entry), [&](char* at) {
      if (i > 0) {
        *at++ = ',';
      }
      return writeEntry(at, entry);
    });
  }
  out += kSectionTail;
}

}  // namespace dfn
