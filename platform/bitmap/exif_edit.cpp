// EXIF block edits: the picture's orientation field, and the thumbnail's directory and data.
#include "platform/bitmap/exif_edit.h"

#include <algorithm>
#include <cstddef>

namespace zq {
namespace {

class TiffBlock {
 public:
  explicit TiffBlock(std::vector<uint8_t>& bytes) : bytes_(bytes) {
    if (bytes.size() < 8) return;
    big_endian_ = bytes[0] == 'M' && bytes[1] == 'M';
    const bool little = bytes[0] == 'I' && bytes[1] == 'I';
    valid_ = (big_endian_ || little) && u16(2) == 42;
  }
  bool valid() const { return valid_; }
  std::size_t size() const { return bytes_.size(); }
  bool holds(uint64_t offset, uint64_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  uint32_t u16(std::size_t at) const {
    return big_endian_ ? uint32_t{bytes_[at]} << 8 | bytes_[at + 1]
                       : uint32_t{bytes_[at + 1]} << 8 | bytes_[at];
  }
  uint32_t u32(std::size_t at) const {
    return big_endian_ ? u16(at) << 16 | u16(at + 2) : u16(at + 2) << 16 | u16(at);
  }
  void put16(std::size_t at, uint32_t value) {
    bytes_[at + (big_endian_ ? 1 : 0)] = static_cast<uint8_t>(value);
    bytes_[at + (big_endian_ ? 0 : 1)] = static_cast<uint8_t>(value >> 8);
  }
  void put32(std::size_t at, uint32_t value) {
    put16(at + (big_endian_ ? 2 : 0), value & 0xFFFF);
    put16(at + (big_endian_ ? 0 : 2), value >> 16);
  }
  // Entries of the directory at `offset`, or 0 when it does not fit the block.
  uint32_t entries(uint64_t offset) const {
    if (!holds(offset, 2)) return 0;
    const uint32_t count = u16(static_cast<std::size_t>(offset));
    return holds(offset + 2, uint64_t{12} * count + 4) ? count : 0;
  }
  // Where the directory at `offset` links to the next one.
  static std::size_t link_at(uint64_t offset, uint32_t count) {
    return static_cast<std::size_t>(offset + 2 + uint64_t{12} * count);
  }

 private:
  std::vector<uint8_t>& bytes_;
  bool big_endian_ = false;
  bool valid_ = false;
};

// Bytes of one value of each field type (1 to 13); 0 for an unknown type.
uint64_t type_bytes(uint32_t type) {
  static constexpr uint8_t kBytes[14] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
  return type < 14 ? kBytes[type] : 0;
}

// The end of everything the directory at `offset` and its sub-directories (EXIF, GPS,
// interoperability) refer to, directories included; `depth` bounds a chain of links back.
uint64_t referenced_end(const TiffBlock& tiff, uint64_t offset, int depth) {
  const uint32_t count = tiff.entries(offset);
  if (count == 0 || depth > 4) return 0;
  uint64_t end = TiffBlock::link_at(offset, count) + 4;
  for (uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = static_cast<std::size_t>(offset + 2 + 12 * uint64_t{i});
    const uint32_t tag = tiff.u16(entry);
    const uint64_t bytes = type_bytes(tiff.u16(entry + 2)) * tiff.u32(entry + 4);
    const uint32_t value = tiff.u32(entry + 8);
    if (bytes > 4 && tiff.holds(value, bytes)) end = std::max(end, value + bytes);
    if (tag == 0x8769 || tag == 0x8825 || tag == 0xA005)
      end = std::max(end, referenced_end(tiff, value, depth + 1));
  }
  return end;
}

}  // namespace

bool exif_set_orientation(std::vector<uint8_t>& exif, int orientation) {
  TiffBlock tiff(exif);
  if (!tiff.valid()) return false;
  const uint32_t first = tiff.u32(4);
  const uint32_t count = tiff.entries(first);
  for (uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = first + 2 + 12 * std::size_t{i};
    if (tiff.u16(entry) == 0x0112 && tiff.u16(entry + 2) == 3 && tiff.u32(entry + 4) == 1) {
      tiff.put16(entry + 8, static_cast<uint32_t>(orientation));
      return true;
    }
  }
  return false;
}

bool exif_drop_thumbnail(std::vector<uint8_t>& exif) {
  TiffBlock tiff(exif);
  if (!tiff.valid()) return false;
  const uint32_t first = tiff.u32(4);
  const uint32_t count = tiff.entries(first);
  if (count == 0) return false;
  const std::size_t link = TiffBlock::link_at(first, count);
  const uint32_t thumbnail_directory = tiff.u32(link);
  if (thumbnail_directory == 0) return true;
  // Where the thumbnail's directory and its JPEG data start: the earliest is the cut.
  uint64_t cut = thumbnail_directory;
  const uint32_t thumbnail_entries = tiff.entries(thumbnail_directory);
  for (uint32_t i = 0; i < thumbnail_entries; ++i) {
    const std::size_t entry = thumbnail_directory + 2 + 12 * std::size_t{i};
    if (tiff.u16(entry) == 0x0201) cut = std::min<uint64_t>(cut, tiff.u32(entry + 8));
  }
  tiff.put32(link, 0);
  if (cut < tiff.size() && cut >= referenced_end(tiff, first, 0)) exif.resize(cut);
  return true;
}

}  // namespace zq
