/*
 * Turns a seeded random stream into script text and writes that text out as a tree of category
 * folders. A ScriptWriter appends whole sections to the caller's string and draws each choice from
 * the Random it shares with the caller. The output therefore depends on the order of the draws:
 * adding, removing or moving one changes the text that follows. writeDataTree starts a new stream
 * per category, draws sizes, line ends and folders from it, and adds files until the category's
 * share of the bytes is reached.
 */
#include "script_generator.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "dfn/tags.h"

namespace dfn::bench {
namespace {

// The position is the category number; it picks the share in the next table, whose 24 values add
// up to 100, and enters the seed. Reordering the names therefore changes the files.
constexpr std::array<std::string_view, 24> kCategoryDirectories{
    "items",  "npc",     "create",    "regions", "misc",     "skills", "location",  "menus",
    "spells", "newbie",  "titles",    "advance", "house",    "colors", "spawn",     "html",
    "race",   "weather", "harditems", "command", "msgboard", "carve",  "creatures", "maps",
};

// Percent of the tree per category; "items" is the largest, a quarter.
constexpr std::array<unsigned, 24> kCategoryShares{
    25, 15, 6, 5, 4, 3, 3, 4, 4, 2, 1, 3, 2, 1, 5, 1, 1, 1, 4, 1, 1, 1, 5, 2,
};

// No word holds a bracket, brace, slash or equals sign, so random text cannot open or close a
// section or start a comment.
constexpr std::array<std::string_view, 32> kWords{
    "dagger", "sword",  "shield", "leather", "iron",  "gold",   "silver", "old",
    "red",    "blue",   "green",  "guard",   "mage",  "healer", "orc",    "dragon",
    "chest",  "potion", "scroll", "bow",     "arrow", "cloak",  "ring",   "boots",
    "town",   "forest", "cave",   "north",   "east",  "of",     "the",    "great",
};

// key() can lower letters but not raise them, so the names in lower case here are written as they
// stand.
constexpr std::array<std::string_view, 12> kUnknownKeys{
    "SCRIPTVAR",   "custom_note", "OWNER",     "SPAWNAREA", "Questid", "LOOTTABLE",
    "RESPAWNTIME", "BUYPRICE",    "sellprice", "EVENT",     "GROUP",   "notes",
};

// The list must not be empty, since below() divides by its size.
std::string_view pick(Random& random, std::span<const std::string_view> texts) {
  return texts[random.below(texts.size())];
}

// Keeps references to the output and the random stream, so both must outlive the writer.
class ScriptWriter {
 public:
  ScriptWriter(std::string& out, Random& random, bool crlf)
      : out_(out), random_(random), lineEnd_(crlf ? "\r\n" : "\n") {}

  void section() {
    if (random_.chance(30)) {
      comment();
    }
    header();
    if (random_.chance(10)) {
      random_.chance(50) ? comment() : endLine();
    }
    out_ += random_.chance(10) ? "{ // begin" : "{";
    endLine();
    // Gives 3 to 40 entries.
    const std::uint64_t entries = 3 + random_.below(38);
    for (std::uint64_t i = 0; i < entries; ++i) {
      if (random_.chance(4)) {
        endLine();
      } else if (random_.chance(3)) {
        indent();
        comment();
      }
      entry();
    }
    out_ += "}";
    endLine();
    if (random_.chance(50)) {
      endLine();
    }
  }

 private:
  void endLine() { out_ += lineEnd_; }

  // The separator goes between words and not after the last; a count of 0 writes nothing.
  void words(std::uint64_t count, char separator = ' ') {
    for (std::uint64_t i = 0; i < count; ++i) {
      if (i > 0) {
        out_ += separator;
      }
      out_ += pick(random_, kWords);
    }
  }

  void number(std::uint64_t bound) { out_ += std::to_string(random_.below(bound)); }

  void comment() {
    out_ += "// ";
    words(1 + random_.below(6));
    endLine();
  }

  // Writes headers such as "[red_bow_512]". The inner spaces are drawn separately, so one may
  // appear without the other. Numbers can repeat, so equal headers are possible.
  void header() {
    out_ += random_.chance(10) ? "[ " : "[";
    words(1 + random_.below(2), '_');
    out_ += '_';
    number(100000);
    out_ += random_.chance(10) ? " ]" : "]";
    endLine();
  }

  // About 30% of lines get a tab, 20% two spaces and the rest nothing.
  void indent() {
    const std::uint64_t style = random_.below(10);
    if (style < 3) {
      out_ += '\t';
    } else if (style < 5) {
      out_ += "  ";
    }
  }

  // One draw sets the style of the whole key: 70% as given, 20% in lower case, 10% with just the
  // first letter kept, as in "OWNER" to "Owner".
  void key(std::string_view name) {
    const std::uint64_t style = random_.below(10);
    for (std::size_t i = 0; i < name.size(); ++i) {
      const char c = name[i];
      const bool lower = style == 7 || style == 8 || (style == 9 && i > 0);
      out_ += (lower && c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }

  // The shapes include incomplete and odd pairs on purpose of coverage: a lone number, three
  // numbers, a negative first number, and a number followed by a word.
  void numberPair() {
    switch (random_.below(8)) {
      case 0:
        number(1000);
        break;
      case 1:
      case 2:
        number(1000);
        out_ += ' ';
        number(1000);
        break;
      case 3: {
        constexpr std::string_view kHex = "0123456789ABCDEF";
        out_ += "0x";
        for (int i = 0; i < 4; ++i) {
          out_ += kHex[random_.below(16)];
        }
        // The second number is written in decimal digits, but after "0x" they read as hexadecimal:
        // "0x65535" is 415029, which still fits 32 bits.
        out_ += random_.chance(50) ? " 0x" : " ";
        number(65536);
        break;
      }
      case 4:
        // A leading 0 and two digits from 0 to 7 make an octal number, so "017" reads as 15.
        out_ += '0';
        number(8);
        number(8);
        out_ += ' ';
        number(100);
        break;
      case 5:
        out_ += '-';
        number(100);
        out_ += ' ';
        number(100);
        break;
      case 6:
        number(100);
        out_ += ' ';
        number(100);
        out_ += ' ';
        number(100);
        break;
      default:
        number(100);
        out_ += " ";
        words(1);
        break;
    }
  }

  void value(ValueKind kind) {
    switch (kind) {
      case ValueKind::FirstNumber:
      case ValueKind::SecondNumber:
        numberPair();
        break;
      case ValueKind::Text:
        words(1 + random_.below(4));
        break;
      case ValueKind::UpperText:
        words(1);
        out_ += '_';
        number(50);
        break;
      // Half of the flags have no value at all; the others get 0 or 1.
      case ValueKind::Flag:
        if (random_.chance(50)) {
          number(2);
        }
        break;
      case ValueKind::ClearedText:
      case ValueKind::None:
        random_.chance(50) ? words(1 + random_.below(3)) : numberPair();
        break;
    }
  }

  void entry() {
    indent();
    const auto names = tagNames();
    // Known tags are drawn evenly from the table; the other 15% of entries use a key from
    // kUnknownKeys.
    if (random_.chance(85)) {
      const TagName& tag = names[random_.below(names.size())];
      key(tag.name);
      separator();
      if (!random_.chance(2)) {  // now and then a value left empty
        value(valueKindOf(tag.id));
      }
    } else {
      key(pick(random_, kUnknownKeys));
      separator();
      value(ValueKind::None);
    }
    if (random_.chance(5)) {
      out_ += " // ";
      words(1 + random_.below(3));
    }
    endLine();
  }

  void separator() {
    // Of 20 outcomes, 16 give "=", 3 give " = " and 1 gives "= ".
    const std::uint64_t style = random_.below(20);
    out_ += style < 16 ? "=" : (style < 19 ? " = " : "= ");
  }

  std::string& out_;
  Random& random_;
  std::string_view lineEnd_;
};

void writeFile(const std::filesystem::path& path, std::string_view text) {
  // Binary mode keeps LF and CRLF as generated on every platform.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  // A failed open or write leaves the stream in a failed state, and flushing brings out errors in
  // buffered bytes, so this one test covers all three.
  if (!file.flush()) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

// Where the `index`th file of a category goes: the top, or one or two levels down.
std::filesystem::path folderFor(Random& random, const std::filesystem::path& category) {
  // About 40% of files stay at the top, 40% go one level down and 20% two.
  const std::uint64_t depth = random.below(10);
  if (depth < 4) {
    return category;
  }
  const std::filesystem::path sub = category / ("part" + std::to_string(random.below(4)));
  if (depth < 8) {
    return sub;
  }
  return sub / ("more" + std::to_string(random.below(3)));
}

std::string priorityList(const std::vector<std::string>& names) {
  // The first name gets blanks around it, a CRLF and an empty line after it; later names are
  // upper-cased. The list must hold at least one name.
  std::string text = "  " + names.front() + "\t\r\n\n";
  for (std::size_t i = 1; i < names.size(); ++i) {
    std::string upper = names[i];
    for (char& c : upper) {
      c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    text += upper + "\n";
  }
  return text + "nosuchfile.dfn";  // a name no file bears; no line end
}

}  // namespace

std::uint64_t Random::next() {
  // The state moves by a fixed step and wraps at 64 bits, while the mixing below touches the
  // result alone. A value thus depends on the seed and the number of earlier draws.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31U);
}

void appendScriptText(std::string& out, Random& random, std::size_t bytes, bool crlf) {
  // The target counts added bytes, so text already in the string does not shorten the new part.
  // The loop body runs before the test, so even 0 bytes give one section.
  const std::size_t end = out.size() + bytes;
  ScriptWriter writer(out, random, crlf);
  do {
    writer.section();
  } while (out.size() < end);
}

std::string scriptText(std::uint64_t seed, std::size_t bytes, bool crlf) {
  Random random(seed);
  std::string text;
  // The slack takes in the section that runs past the target; a longer one just makes the string
  // grow.
  text.reserve(bytes + 4096);
  appendScriptText(text, random, bytes, crlf);
  return text;
}

TreeSummary writeDataTree(const std::string& root, std::uint64_t totalBytes,
                          std::size_t meanFileBytes) {
  TreeSummary summary;
  std::string text;
  for (std::size_t category = 0; category < kCategoryDirectories.size(); ++category) {
    // A seed per category keeps its draws independent of how many files the earlier categories
    // needed.
    Random random(0xDF5EED00ULL + category);
    const std::filesystem::path directory =
        std::filesystem::path(root) / kCategoryDirectories[category];
    std::filesystem::create_directories(directory);
    const std::uint64_t budget = totalBytes * kCategoryShares[category] / 100;
    std::uint64_t written = 0;
    std::vector<std::string> names;
    // The second condition gives a category a file even when its budget rounds down to 0, and
    // front() and back() below rely on that.
    while (written < budget || names.empty()) {
      // With a mean of 65536 the size lies between 16384 and 114688, and the middle of that range
      // is the mean.
      const std::size_t size = meanFileBytes / 4 + random.below(meanFileBytes * 3 / 2 + 1);
      text.clear();
      appendScriptText(text, random, size, random.chance(20));
      const std::filesystem::path folder = folderFor(random, directory);
      std::filesystem::create_directories(folder);
      // The number runs through the whole category, so a name is not repeated in another of its
      // folders.
      std::string name =
          std::string(kCategoryDirectories[category]) + "_" + std::to_string(names.size()) + ".dfn";
      writeFile(folder / name, text);
      written += text.size();
      names.push_back(std::move(name));
    }
    // Categories 5, 11, 17 and 23 get no list. With a single file, front and back are the same
    // name, listed once as it is and once in upper case.
    if (category % 6 != 5) {  // most categories hold back a few files
      writeFile(directory / "priority.nfo", priorityList({names.front(), names.back()}));
    }
    if (category % 4 == 0) {  // files the check passes over
      writeFile(directory / "readme.txt", "not a script\n");
      writeFile(directory / "old.DFN", "[unchecked]\n{\n");
    }
    // The priority list and the extra files are not counted.
    summary.bytes += written;
    summary.files += names.size();
    summary.largestCategory = std::max(summary.largestCategory, written);
  }
  return summary;
}

}  // namespace dfn::bench
