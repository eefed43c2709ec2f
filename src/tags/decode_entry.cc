#include "tags/decode_entry.h"

#include "dfn/tags.h"
#include "tags/entry_split.h"
#include "tags/tag_names.h"

namespace dfn {

using internal::DecodedEntry;

namespace {

constexpr TagId kItemList = internal::tagIdNamed("ITEMLIST");
constexpr TagId kNpcList = internal::tagIdNamed("NPCLIST");

// The numbers are read only for a kind that uses them, and only as far as it
// does.
void convertByKind(DecodedEntry& entry, ValueKind kind) {
  switch (kind) {
    case ValueKind::FirstNumber:
      entry.convertedNumber = firstOfNumberPair(entry.value, ' ');
      break;
    case ValueKind::SecondNumber:
      entry.convertedNumber = splitNumberPair(entry.value, ' ').second;
      break;
    case ValueKind::UpperText:
      entry.converted = DecodedEntry::Converted::UpperValue;
      break;
    case ValueKind::Flag:
    case ValueKind::ClearedText:
      entry.converted = DecodedEntry::Converted::Empty;
      break;
    case ValueKind::Text:
    case ValueKind::None:
      break;
  }
}

}  // namespace

CategoryRule categoryRule(std::int32_t categoryNumber) {
  switch (categoryNumber) {
    case 0:
    case 1:
    case 11:
    case 18:
      return CategoryRule::Item;
    case 2:
    case 14:
    case 19:
      return CategoryRule::Keyword;
    default:
      return CategoryRule::Plain;
  }
}

std::optional<DecodedEntry> decodeEntry(const CheckContext& context, std::string_view line) {
  const KeyAndValue parts = splitAtDelimiter(line, '=');
  // Filled in the result itself: an entry built beside it and copied in would
  // be read in wide loads right after its narrow stores, which stalls on
  // every entry line.
  std::optional<DecodedEntry> decoded(std::in_place);
  DecodedEntry& entry = *decoded;
  // Made anew from their two fields: copied whole, the views would be moved
  // as one wide word that is read right after its halves were written.
  entry.key = std::string_view(parts.key.data(), parts.key.size());
  entry.value = std::string_view(parts.value.data(), parts.value.size());
  entry.tagId = tagIdOfKey(parts.key);

  switch (categoryRule(context.categoryNumber)) {
    case CategoryRule::Item: {
      const ValueKind kind = valueKindOf(entry.tagId);
      if (entry.value.empty() && kind != ValueKind::Flag) {
        decoded.reset();
        return decoded;
      }
      if (entry.tagId != -1 && entry.tagId != kItemList && entry.tagId != kNpcList) {
        convertByKind(entry, kind);
      }
      break;
    }
    case CategoryRule::Keyword:
      entry.tagTextIsUpper = true;
      break;
    case CategoryRule::Plain:
      break;
  }
  return decoded;
}

}  // namespace dfn
