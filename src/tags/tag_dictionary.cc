/*
 * Maps tag names to ids, and ids to the kind of value their tag takes. The name list fills a hash
 * table at compile time; a lookup packs its text into two integers and a length, upper-cases them
 * if asked, and probes from the slot they hash to. The id found then indexes a second table for
 * the kind. Building and lookup must agree on packing, hash and probe step, or names that are in
 * the table would not be found. Nothing changes after compilation, so threads can read without a
 * lock.
 */
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "dfn/tags.h"

namespace dfn {
namespace {

// Every name with its id, in the order of definition.
constexpr std::array<TagName, 218> kTagNames{{
    {"AC", 0},
    {"ADDMENUITEM", 1},
    {"ADVOBJ", 2},
    {"ALCHEMY", 3},
    {"AMMO", 4},
    {"AMMOFX", 5},
    {"AMOUNT", 6},
    {"ANATOMY", 7},
    {"ANIMALLORE", 8},
    {"ARCHERY", 9},
    {"ARMSLORE", 10},
    {"ATT", 11},
    {"BACKPACK", 12},
    {"BASERANGE", 13},
    {"BEGGING", 14},
    {"BLACKSMITHING", 15},
    {"BOWCRAFT", 16},
    {"BUSHIDO", 17},
    {"CAMPING", 18},
    {"CARPENTRY", 19},
    {"CARTOGRAPHY", 20},
    {"CARVE", 21},
    {"CHIVALRY", 22},
    {"COLD", 23},
    {"COLOR", 24},
    {"COLOUR", 24},
    {"COLORLIST", 25},
    {"COLOURLIST", 25},
    {"COLORMATCHHAIR", 26},
    {"COLOURMATCHHAIR", 26},
    {"COOKING", 27},
    {"CORPSE", 28},
    {"CREATOR", 29},
    {"CUSTOMSTRINGTAG", 30},
    {"CUSTOMINTTAG", 31},
    {"DAMAGE", 32},
    {"DECAY", 33},
    {"DEF", 34},
    {"DETECTINGHIDDEN", 35},
    {"DEX", 36},
    {"DEXTERITY", 36},
    {"DX", 36},
    {"DEXADD", 37},
    {"DX2", 37},
    {"DIR", 38},
    {"DIRECTION", 38},
    {"DISPELLABLE", 39},
    {"DISABLED", 40},
    {"DOORFLAG", 41},
    {"DYE", 42},
    {"DYEABLE", 42},
    {"DYEHAIR", 44},
    {"DYEBEARD", 43},
    {"ELEMENTRESIST", 45},
    {"EMOTECOLOR", 46},
    {"EMOTECOLOUR", 46},
    {"ENTICEMENT", 47},
    {"EVALUATINGINTEL", 49},
    {"FAME", 50},
    {"FENCING", 51},
    {"FISHING", 52},
    {"FLAG", 53},
    {"FLEEAT", 54},
    {"FLEEINGSPEED", 55},
    {"FOCUS", 56},
    {"FORENSICS", 57},
    {"FX1", 58},
    {"FX2", 59},
    {"FY1", 60},
    {"FY2", 61},
    {"FZ1", 62},
    {"FOOD", 63},
    {"GET", 64},
    {"GLOW", 65},
    {"GLOWBC", 66},
    {"GLOWTYPE", 67},
    {"GOLD", 68},
    {"GOOD", 69},
    {"HAIRCOLOR", 70},
    {"HAIRCOLOUR", 70},
    {"HEALING", 71},
    {"HEAT", 72},
    {"HERDING", 73},
    {"HIDAMAGE", 74},
    {"HIDING", 75},
    {"HP", 76},
    {"HPMAX", 77},
    {"ID", 78},
    {"IMBUING", 79},
    {"IN", 81},
    {"INTELLIGENCE", 81},
    {"INT", 81},
    {"IN2", 80},
    {"INTADD", 80},
    {"INTERVAL", 82},
    {"INSCRIPTION", 83},
    {"EQUIPITEM", 48},
    {"ITEMLIST", 85},
    {"ITEMID", 84},
    {"KARMA", 86},
    {"KILLHAIR", 87},
    {"KILLBEARD", 88},
    {"KILLPACK", 89},
    {"LAYER", 90},
    {"LIGHT", 91},
    {"LIGHTNING", 92},
    {"LOCKPICKING", 93},
    {"LODAMAGE", 94},
    {"LOOT", 95},
    {"LUMBERJACKING", 96},
    {"MACEFIGHTING", 97},
    {"MAGERY", 98},
    {"MAGICRESISTANCE", 99},
    {"MANA", 100},
    {"MANAMAX", 101},
    {"MAXRANGE", 104},
    {"MAXHP", 102},
    {"MAXITEMS", 103},
    {"MEDITATION", 105},
    {"MINING", 106},
    {"MOVABLE", 107},
    {"MORE", 108},
    {"MORE2", 109},
    {"MOREX", 110},
    {"MOREY", 111},
    {"MOREZ", 112},
    {"MUSICIANSHIP", 113},
    {"MYSTICISM", 114},
    {"NAME", 115},
    {"NAME2", 116},
    {"NAMELIST", 117},
    {"NECROMANCY", 118},
    {"NEWBIE", 119},
    {"NINJITSU", 120},
    {"NOTRAIN", 121},
    {"NPCAI", 122},
    {"NPCLIST", 123},
    {"NPCWANDER", 124},
    {"OFFSPELL", 125},
    {"PACKITEM", 126},
    {"PARRYING", 127},
    {"PEACEMAKING", 128},
    {"PILEABLE", 129},
    {"POLY", 134},
    {"POISONDAMAGE", 130},
    {"POISONSTRENGTH", 131},
    {"POISONED", 132},
    {"POISONING", 133},
    {"PRIV", 135},
    {"PROVOCATION", 136},
    {"RACE", 137},
    {"RAIN", 138},
    {"RANK", 139},
    {"REATTACKAT", 140},
    {"RESISTFIRE", 143},
    {"RESISTCOLD", 144},
    {"RESISTLIGHTNING", 145},
    {"RESISTPOISON", 146},
    {"REMOVETRAPS", 141},
    {"RESTOCK", 142},
    {"RSHOPITEM", 147},
    {"RUNS", 149},
    {"RUNNINGSPEED", 148},
    {"SAYCOLOR", 150},
    {"SAYCOLOUR", 150},
    {"SCRIPT", 151},
    {"SELLITEM", 152},
    {"SHOPITEM", 153},
    {"SHOPKEEPER", 154},
    {"SHOPLIST", 155},
    {"SK_MADE", 156},
    {"SKILL", 157},
    {"SKIN", 159},
    {"SKINLIST", 160},
    {"SNOOPING", 161},
    {"SNOW", 162},
    {"SPADELAY", 163},
    {"SPATTACK", 164},
    {"SPAWNOBJ", 165},
    {"SPAWNOBJLIST", 166},
    {"SPD", 167},
    {"SPEED", 167},
    {"SPELLWEAVING", 168},
    {"SPIRITSPEAK", 169},
    {"SPLIT", 170},
    {"SPLITCHANCE", 171},
    {"ST", 174},
    {"STAMINA", 172},
    {"STAMINAMAX", 173},
    {"STR", 174},
    {"STRENGTH", 174},
    {"ST2", 175},
    {"STRADD", 175},
    {"STEALING", 176},
    {"STEALTH", 177},
    {"SWORDSMANSHIP", 178},
    {"TACTICS", 179},
    {"TAILORING", 180},
    {"TAMING", 181},
    {"TAMEDHUNGER", 182},
    {"TASTEID", 183},
    {"THROWING", 184},
    {"TINKERING", 185},
    {"TITLE", 186},
    {"TOTAME", 187},
    {"TOPROV", 188},
    {"TOPEACE", 189},
    {"TRACKING", 190},
    {"TYPE", 191},
    {"VALUE", 192},
    {"VETERINARY", 193},
    {"VISIBLE", 194},
    {"WALKINGSPEED", 195},
    {"WEIGHT", 196},
    {"WEIGHTMAX", 197},
    {"WILLHUNGER", 198},
    {"WIPE", 199},
    {"WRESTLING", 200},
}};

// Short names of equal width keep the rows of the table below aligned. An id is found by row and
// column: 85 is in the row marked 80, sixth entry, which is kUppr.
constexpr ValueKind kNone = ValueKind::None;
constexpr ValueKind kFirs = ValueKind::FirstNumber;
constexpr ValueKind kText = ValueKind::Text;
constexpr ValueKind kUppr = ValueKind::UpperText;
constexpr ValueKind kFlag = ValueKind::Flag;
constexpr ValueKind kClrd = ValueKind::ClearedText;
constexpr ValueKind kScnd = ValueKind::SecondNumber;

// The kind of every id from 0 to 200, ten to a row; 1 and 67 have none.
constexpr std::array<ValueKind, 201> kValueKinds{{
    kFirs, kNone, kFirs, kScnd, kText, kText, kFirs, kScnd, kScnd, kScnd,  // 0
    kScnd, kScnd, kFlag, kFirs, kScnd, kScnd, kScnd, kScnd, kScnd, kScnd,  // 10
    kScnd, kFirs, kScnd, kFirs, kFirs, kText, kFlag, kScnd, kFirs, kFirs,  // 20
    kText, kText, kScnd, kFirs, kScnd, kScnd, kScnd, kFirs, kText, kFlag,  // 30
    kFirs, kFirs, kFirs, kFirs, kFirs, kText, kFirs, kScnd, kUppr, kScnd,  // 40
    kFirs, kScnd, kScnd, kScnd, kFirs, kText, kScnd, kScnd, kFirs, kFirs,  // 50
    kFirs, kFirs, kFirs, kUppr, kUppr, kFirs, kFirs, kNone, kScnd, kFirs,  // 60
    kText, kScnd, kFirs, kScnd, kFirs, kScnd, kScnd, kScnd, kFirs, kScnd,  // 70
    kFirs, kScnd, kScnd, kScnd, kFirs, kUppr, kFirs, kFlag, kFlag, kFlag,  // 80
    kFirs, kFirs, kFirs, kFirs, kFirs, kUppr, kScnd, kScnd, kScnd, kScnd,  // 90
    kScnd, kScnd, kFirs, kFirs, kFirs, kScnd, kScnd, kFirs, kFirs, kFirs,  // 100
    kFirs, kFirs, kFirs, kScnd, kScnd, kText, kText, kText, kScnd, kFlag,  // 110
    kScnd, kFlag, kFirs, kUppr, kFirs, kFirs, kText, kScnd, kScnd, kFirs,  // 120
    kFirs, kFirs, kFirs, kScnd, kFirs, kFirs, kScnd, kFirs, kFirs, kFirs,  // 130
    kFirs, kScnd, kFirs, kScnd, kScnd, kScnd, kScnd, kText, kText, kFlag,  // 140
    kFirs, kText, kText, kText, kFlag, kText, kFirs, kScnd, kClrd, kFirs,  // 150
    kText, kScnd, kFirs, kFirs, kFirs, kText, kText, kFirs, kScnd, kScnd,  // 160
    kFirs, kFirs, kScnd, kScnd, kScnd, kFirs, kScnd, kScnd, kScnd, kScnd,  // 170
    kScnd, kScnd, kScnd, kScnd, kScnd, kScnd, kText, kFirs, kFirs, kScnd,  // 180
    kScnd, kFirs, kScnd, kScnd, kFirs, kText, kFirs, kFirs, kFirs, kFirs,  // 190
    kScnd,                                                                 // 200
}};

// Open addressing over the names, built by the compiler; a lookup only reads
// it. A name is held as its bytes in two zero-padded words and its length,
// so that a probe compares three integers instead of calling memcmp.
class TagDictionary {
 public:
  // Runs in the compiler, so it packs names with pack(); load() uses memcpy, which a constant
  // expression can't call. Spellings that share an id, such as COLOR and COLOUR, each take a slot
  // of their own.
  constexpr TagDictionary() {
    for (const TagName& tag : kTagNames) {
      const PackedName name = pack(tag.name);
      std::size_t slot = slotOf(name);
      // On a collision the name moves to the next free slot, wrapping from 511 to 0. find() takes
      // the same steps, and since no name is ever removed, an empty slot proves that a name is
      // absent.
      while (slots_[slot].id != kEmpty) {
        slot = (slot + 1) & (kSlotCount - 1);
      }
      // The ids end at 200, so the narrowing to 16 bits loses nothing.
      slots_[slot] = {name, static_cast<std::int16_t>(tag.id)};
    }
  }

  // The id of `text`, upper-cased first when `upperCase`.
  TagId find(std::string_view text, bool upperCase) const {
    // No name has such a length, so the answer is known without a probe. The check also guards
    // load(), which reads at least two bytes and has room for only two words. Both limits must
    // follow the list when a shorter or longer name is added.
    if (text.size() < kShortestName || text.size() > kLongestName) {
      return -1;
    }
    const PackedName name = load(text);
    // The words stay two scalars: upper-cased as one vector they would go
    // through memory, and reading them back would stall on every lookup.
    const std::uint64_t first = upperCase ? upperCasedWord(name.words[0]) : name.words[0];
    // Folding comes before the hash, because the slot is computed from the words: "ac" must start
    // its probe where "AC" was stored.
    const std::uint64_t second = upperCase ? upperCasedWord(name.words[1]) : name.words[1];
    // Needs no end condition: 218 names at most fill 512 slots, so the walk meets a match or an
    // empty slot.
    for (std::size_t slot = slotOf(first, second, name.length);;
         slot = (slot + 1) & (kSlotCount - 1)) {
      const Slot& entry = slots_[slot];
      // The length has to match too, because the padding is zero: "AC" followed by a NUL byte has
      // the same words as "AC" but length 3.
      if (entry.id == kEmpty || (entry.name.words[0] == first && entry.name.words[1] == second &&
                                 entry.name.length == name.length)) {
        // Serves both outcomes, since an empty slot holds -1, the same id that an unknown name
        // gets.
        return entry.id;
      }
    }
  }

 private:
  // The wrap by `& (kSlotCount - 1)` works only for a power of two. A new size also needs a new
  // shift in slotOf, which takes exactly nine bits for 512 slots.
  static constexpr std::size_t kSlotCount = 512;  // a power of two, over twice the names
  static constexpr std::int16_t kEmpty = -1;
  static constexpr std::size_t kShortestName = 2;
  // Two words could hold 16 bytes; the longest names, such as RESISTLIGHTNING, have 15.
  static constexpr std::size_t kLongestName = 15;

  struct PackedName {
    std::array<std::uint64_t, 2> words{};
    std::size_t length = 0;
    constexpr bool operator==(const PackedName&) const = default;
  };

  struct Slot {
    PackedName name;
    // Marks each slot as free before the constructor files the first name.
    std::int16_t id = kEmpty;
  };

  // The packed form of a name of at most kLongestName bytes, byte by byte
  // as the compiler can build it; lookups read keys with load().
  static constexpr PackedName pack(std::string_view text) {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Through unsigned char, so that a byte from 0x80 up isn't sign-extended over the bytes
      // above it.
      const std::uint64_t byte = static_cast<unsigned char>(text[i]);
      if (i < 8) {
        // The first byte goes lowest: "AC" packs to 0x4341.
        first |= byte << (8 * i);
      } else {
        second |= byte << (8 * (i - 8));
      }
    }
    return {{first, second}, text.size()};
  }

  // The eight bytes of `word` with a-z upper-cased, all at once: a byte gets
  // 0x20 taken away when, with its high bit clear, it lies in 0x61..0x7A.
  static constexpr std::uint64_t upperCasedWord(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighBits = kOnes * 0x80;
    // With the high bits cleared, a byte is at most 0x7F, and adding 0x1F or 5 below gives at most
    // 0x9E. No sum carries into the next byte, so the eight bytes stay independent.
    const std::uint64_t low = word & ~kHighBits;
    // Adds 0x1F to each byte: 0x61 becomes 0x80 and sets the high bit, 0x60 becomes 0x7F and
    // doesn't.
    const std::uint64_t atLeastA = low + kOnes * (0x80 - 'a');
    // Adds 5 to each byte: 0x7A becomes 0x7F, and 0x7B is the first to reach 0x80.
    const std::uint64_t pastZ = low + kOnes * (0x80 - 'z' - 1);
    // `~word` leaves out bytes whose own high bit was set: 0xE1 looks like 0x61 in `low` but must
    // stay unchanged.
    const std::uint64_t lower = atLeastA & ~pastZ & ~word & kHighBits;
    // The mark 0x80 moved down two bits is 0x20, which is set in every a-z byte, so the XOR clears
    // it: 0x61 becomes 0x41.
    return word ^ (lower >> 2U);
  }

  // pack(text) for a text of kShortestName to kLongestName bytes, read with
  // a few overlapping fixed-size loads instead of byte by byte: the loop's
  // exit, at a different length for each key, would be mispredicted often.
  static PackedName load(std::string_view text) {
    const char* bytes = text.data();
    const std::size_t size = text.size();
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    if (size >= 8) {
      first = loadLittleEndian<std::uint64_t>(bytes);
      // Eight bytes must skip this, as the shift would be 64, which is undefined for a 64-bit
      // word. For the nine bytes of BASERANGE it is 56, which leaves only the final E.
      if (size > 8) {
        // The last eight bytes, without those already in `first`.
        second = loadLittleEndian<std::uint64_t>(bytes + size - 8) >> (8 * (16 - size));
      }
    } else if (size >= 4) {
      // Held in 64 bits because a size of 4 shifts it by 32, too far for a 32-bit integer; the
      // result is then 0. For ARCHERY the last four bytes are HERY, the shift by 8 drops the H
      // already read, and ERY goes above ARCH.
      const std::uint64_t high = loadLittleEndian<std::uint32_t>(bytes + size - 4);
      first = loadLittleEndian<std::uint32_t>(bytes) | ((high >> (8 * (8 - size))) << 32U);
    } else {
      // Two or three bytes are left, too few for a four-byte load, which would read past the end
      // of the text.
      first = static_cast<unsigned char>(bytes[0]) |
              (std::uint64_t{static_cast<unsigned char>(bytes[1])} << 8U);
      if (size == 3) {
        first |= std::uint64_t{static_cast<unsigned char>(bytes[2])} << 16U;
      }
    }
    return {{first, second}, size};
  }

  // The bytes at `bytes` as an integer whose lowest byte is the first, as
  // pack() puts them.
  template <typename Word>
  static Word loadLittleEndian(const char* bytes) {
    Word word = 0;
    // A key may start at any address; memcpy reads it without needing alignment.
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
      if constexpr (sizeof word == 8) {
        word = __builtin_bswap64(word);
      } else {
        word = __builtin_bswap32(word);
      }
    }
    return word;
  }

  static constexpr std::size_t slotOf(std::uint64_t first, std::uint64_t second,
                                      std::size_t length) {
    const std::uint64_t mixed =
        (first * 0x9E3779B97F4A7C15ULL) ^ (second * 0xC2B2AE3D27D4EB4FULL) ^ length;
    // The top bits of a product depend on all the bits of the word, so they pick the slot.
    // Shifting by 55 leaves nine bits, 0 to 511.
    return static_cast<std::size_t>(mixed >> 55U) & (kSlotCount - 1);
  }
  static constexpr std::size_t slotOf(const PackedName& name) {
    return slotOf(name.words[0], name.words[1], name.length);
  }

  std::array<Slot, kSlotCount> slots_{};
};

// Being constexpr, the table is complete before any code runs, so initializers of other static
// objects can use it too.
constexpr TagDictionary kDictionary;

}  // namespace

// The span views static storage and stays valid for the whole run. An id appears once for each of
// its spellings.
std::span<const TagName> tagNames() { return kTagNames; }

// Matches the exact bytes: "AC" gives 0, "ac" gives -1.
TagId tagIdOf(std::string_view name) { return kDictionary.find(name, false); }

TagId tagIdOfKey(std::string_view key) { return kDictionary.find(key, true); }

ValueKind valueKindOf(TagId id) {
  // Takes in the -1 of a failed lookup, so decodeEntry can ask for the kind before it checks that
  // the tag is known. An unknown key thus has kind None, and under the item rule its line is
  // dropped when the value is empty.
  if (id < 0 || static_cast<std::size_t>(id) >= kValueKinds.size()) {
    return ValueKind::None;
  }
  return kValueKinds[static_cast<std::size_t>(id)];
}

}  // namespace dfn
