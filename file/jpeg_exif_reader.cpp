#include "file/jpeg_exif_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "primitives/core/exact_math.h"

namespace qor {
namespace {

// Bytes per component of the TIFF 6.0 field types 0 to 12; type 0 occupies nothing.
constexpr uint8_t kBytesPerFormat[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

constexpr uint16_t kTagThumbnailOffset = 0x0201;
constexpr uint16_t kTagThumbnailLength = 0x0202;
constexpr uint16_t kTagExifDirectory = 0x8769;
constexpr uint16_t kTagInteropDirectory = 0xA005;

// Truncation toward zero. NaN and values outside int32 give INT32_MIN, the result of the
// processor's own conversion, instead of undefined behaviour.
int32_t ToInt32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Copies the value's bytes up to its first NUL, at most n of them and never past the value's
// own length, then zero-fills the rest of the n bytes.
void CopyText(char* dst, std::size_t n, std::span<const uint8_t> value) {
  const std::size_t limit = std::min(n, value.size());
  std::size_t length = 0;
  while (length < limit && value[length] != 0) {
    dst[length] = static_cast<char>(value[length]);
    ++length;
  }
  std::memset(dst + length, 0, n - length);
}

// Resolution unit code to inches per unit; false for a code outside the table.
bool UnitInches(int32_t code, float* inches) {
  switch (code) {
    case 1:
    case 2:
      *inches = 1.0f;
      return true;
    case 3:
      *inches = static_cast<float>(1.0 / 2.54);
      return true;
    case 4:
      *inches = static_cast<float>(1.0 / 25.4);
      return true;
    case 5:
      *inches = static_cast<float>(1.0 / 25400.0);
      return true;
    default:
      return false;
  }
}

bool IsFrameHeader(int marker) {
  // SOF0..SOF15 except DHT (C4), JPG (C8) and DAC (CC), which share the range.
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

// Bytes of the stream one at a time (markers, lengths) and a block at a time (bodies), from a
// file or from memory.
class JpegExifReader::ByteSource {
 public:
  explicit ByteSource(std::FILE* file) : file_(file) {}
  ByteSource(const uint8_t* data, std::size_t size) : data_(data), size_(data ? size : 0) {}

  int Get() {
    if (file_ != nullptr) return std::fgetc(file_);
    return position_ < size_ ? data_[position_++] : EOF;
  }

  std::size_t Read(uint8_t* out, std::size_t n) {
    if (file_ != nullptr) return std::fread(out, 1, n, file_);
    n = std::min(n, size_ - position_);
    if (n > 0) std::memcpy(out, data_ + position_, n);
    position_ += n;
    return n;
  }

 private:
  std::FILE* file_ = nullptr;
  const uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t position_ = 0;
};

JpegExifReader::JpegExifReader(ExifScan* scan, std::FILE* out) noexcept
    : result(scan), output(out != nullptr ? out : stdout) {}

bool JpegExifReader::ScanJpegFile(std::FILE* file) noexcept {
  if (file == nullptr) return false;
  ByteSource source(file);
  return Scan(source);
}

bool JpegExifReader::ScanJpegBuffer(const uint8_t* data, std::size_t size) noexcept {
  ByteSource source(data, size);
  return Scan(source);
}

void JpegExifReader::Fail(const char* message) {
  std::snprintf(lastError, sizeof lastError, "%s", message);
}

void JpegExifReader::Discard(int slot) {
  sections[slot].data.reset();
  sections[slot].marker = 0;
  sections[slot].size = 0;
  --sectionCount;
}

bool JpegExifReader::Scan(ByteSource& in) {
  const int first = in.Get();
  const int second = in.Get();
  if (first != 0xFF || second != 0xD8) return false;
  if (sectionCount >= kMaxSections) {
    Fail("Too many sections in jpg file");
    return false;
  }
  bool haveComment = false;
  for (;;) {
    // Up to six fill bytes 0xFF may stand before the marker code; a byte other than 0xFF is
    // the marker whether or not a 0xFF came first, and end of file reads as -1.
    int marker = 0;
    for (int fill = 0;; ++fill) {
      marker = in.Get();
      if (marker != 0xFF) break;
      if (fill == 6) {
        std::fputs("too many padding unsigned chars\n", output);
        return false;
      }
    }

    const int index = sectionCount;
    JpegSection& section = sections[index];
    section.marker = marker;
    const int high = in.Get();
    const int low = in.Get();
    const int length = (high < 0 || low < 0) ? -1 : (high << 8) | low;
    if (length < 2) {
      Fail("invalid marker");
      return false;
    }
    section.size = length;
    section.data.reset(new (std::nothrow) uint8_t[static_cast<std::size_t>(length)]);
    if (!section.data) {
      Fail("Could not allocate memory");
      return false;
    }
    uint8_t* data = section.data.get();
    data[0] = static_cast<uint8_t>(high);
    data[1] = static_cast<uint8_t>(low);
    const std::size_t body = static_cast<std::size_t>(length) - 2;
    if (in.Read(data + 2, body) != body) {
      Fail("Premature end of file?");
      return false;
    }
    ++sectionCount;

    if (marker == 0xDA) return true;  // start of scan: the image data follow
    if (marker == 0xD9) {
      std::fputs("No image in jpeg!\n", output);
      return false;
    }
    if (marker == 0xFE) {
      if (haveComment) {
        Discard(index);
      } else {
        TakeComment(data, length);
        haveComment = true;
      }
    } else if (marker == 0xE0) {
      Discard(index);
    } else if (marker == 0xE1) {
      if (length >= 6 && std::memcmp(data + 2, "Exif", 4) == 0) {
        result->exifFound = ParseExifBlock(data + 2, length) ? 1 : 0;
      } else {
        Discard(index);
      }
    } else if (IsFrameHeader(marker)) {
      TakeFrameSize(section, marker);
    }

    if (sectionCount >= kMaxSections) {
      Fail("Too many sections in jpg file");
      return false;
    }
  }
}

void JpegExifReader::TakeFrameSize(const JpegSection& section, int marker) {
  // length (2), precision (1), height (2), width (2), component count (1). A shorter header
  // says nothing reliable and is left unread.
  if (section.size < 8) return;
  const uint8_t* d = section.data.get();
  ExifInfo& info = result->info;
  info.height = d[3] * 256 + d[4];
  info.width = d[5] * 256 + d[6];
  info.isColor = d[7] == 3 ? 1 : 0;
  info.process = marker;
}

void JpegExifReader::TakeComment(const uint8_t* section, int size) {
  // CR LF becomes LF; other control characters except TAB and LF become "?". Bytes 128 to 255
  // pass unchanged.
  const int n = std::min(size, 1000);
  char* out = result->info.comment;
  int length = 0;
  for (int i = 2; i < n; ++i) {
    const uint8_t c = section[i];
    if (c == '\r' && i + 1 < size && section[i + 1] == '\n') continue;
    out[length++] = (c == '\t' || c == '\n' || c >= 32) ? static_cast<char>(c) : '?';
  }
  out[length] = 0;
}

uint32_t JpegExifReader::Get16u(const uint8_t* p) const {
  return bigEndian ? (uint32_t{p[0]} << 8) | p[1] : (uint32_t{p[1]} << 8) | p[0];
}

uint32_t JpegExifReader::Get32u(const uint8_t* p) const {
  if (bigEndian)
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

bool JpegExifReader::ParseExifBlock(uint8_t* block, int size) {
  ExifInfo& info = result->info;
  info.flashUsed = 0;
  info.comment[0] = 0;
  exifImageWidth = 0;
  walkedCount = 0;

  // The block is the section from its "Exif" bytes on: size - 2 bytes. A header cut short by
  // the section's end fails the first check whose bytes are missing.
  const uint64_t blockLength = size > 2 ? static_cast<uint64_t>(size) - 2 : 0;
  static constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (blockLength < 6 || std::memcmp(block, kExifHeader, 6) != 0) {
    Fail("Incorrect Exif header");
    return false;
  }
  uint8_t* tiff = block + 6;
  const uint64_t tiffLength = blockLength - 6;
  if (tiffLength >= 2 && tiff[0] == 'I' && tiff[1] == 'I') {
    bigEndian = 0;
  } else if (tiffLength >= 2 && tiff[0] == 'M' && tiff[1] == 'M') {
    bigEndian = 1;
  } else {
    Fail("Invalid Exif alignment marker.");
    return false;
  }
  if (tiffLength < 4 || Get16u(tiff + 2) != 0x2A) {
    Fail("Invalid Exif start (1)");
    return false;
  }
  if (tiffLength < 8) {
    Fail("Suspicious offset of first IFD value");
    return false;
  }
  const uint32_t firstDirectory = Get32u(tiff + 4);
  if (firstDirectory < 8 || firstDirectory > 16) {
    Fail("Suspicious offset of first IFD value");
    return false;
  }
  // The first directory is read right after the header whatever offset 9 to 16 it states.
  if (!WalkIfd(8, tiff, tiffLength)) return false;

  if (info.focalPlaneXResolution != 0) {
    info.sensorWidth =
        static_cast<float>(exifImageWidth) * info.focalPlaneUnitInches / info.focalPlaneXResolution;
  }
  return true;
}

bool JpegExifReader::WalkIfd(uint64_t directory, uint8_t* tiffBase, uint64_t tiffLength,
                             bool thumbnailDirectory) {
  // Each directory is walked once per block: a link back to one already walked ends there,
  // and the number of directories bounds the recursion.
  for (int i = 0; i < walkedCount; ++i) {
    if (walked[i] == directory) return true;
  }
  if (walkedCount == kMaxDirectories) return false;
  walked[walkedCount++] = directory;

  if (directory + 2 > tiffLength) {
    Fail("Illegally sized directory");
    return false;
  }
  const uint32_t entries = Get16u(tiffBase + directory);
  const uint64_t entriesEnd = directory + 2 + 12 * uint64_t{entries};
  if (entriesEnd > tiffLength) {
    Fail("Illegally sized directory");
    return false;
  }

  int32_t thumbnailOffset = 0;
  int32_t thumbnailLength = 0;
  for (uint32_t e = 0; e < entries; ++e) {
    uint8_t* entry = tiffBase + directory + 2 + 12 * uint64_t{e};
    const uint32_t tag = Get16u(entry);
    const uint32_t format = Get16u(entry + 2);
    const uint32_t components = Get32u(entry + 4);
    if (format >= 13) {
      Fail("Illegal format code in EXIF dir");
      return false;
    }
    const uint64_t byteCount = uint64_t{components} * kBytesPerFormat[format];
    uint8_t* value = entry + 8;  // up to four bytes sit in the entry itself
    if (byteCount > 4) {
      const uint64_t offset = Get32u(entry + 8);
      if (offset + byteCount > tiffLength) {
        Fail("Illegal pointer offset value in EXIF.");
        return false;
      }
      value = tiffBase + offset;
    }
    const std::span<uint8_t> bytes(value, static_cast<std::size_t>(byteCount));

    if (tag == kTagThumbnailOffset) {
      thumbnailOffset = ToInt32(ConvertIfdValue(bytes, static_cast<int>(format)));
    } else if (tag == kTagThumbnailLength) {
      thumbnailLength = ToInt32(ConvertIfdValue(bytes, static_cast<int>(format)));
    } else if (thumbnailDirectory) {
      continue;  // the thumbnail's own facts: the picture's stay as its directories set them
    } else if (tag == kTagExifDirectory || tag == kTagInteropDirectory) {
      // The link is the 32-bit field itself: the entry's four value bytes, or the first four
      // bytes at the offset of a longer value.
      const uint64_t link = Get32u(value);
      if (link > tiffLength) {
        Fail("Illegal subdirectory link");
        return false;
      }
      WalkIfd(link, tiffBase, tiffLength);  // a bad sub-directory ends only itself
    } else {
      TakeTag(tag, static_cast<int>(format), bytes);
    }
  }

  // The link to the next directory (IFD1, the thumbnail's, after IFD0), when there is room
  // for one.
  if (entriesEnd + 4 <= tiffLength) {
    const uint64_t next = Get32u(tiffBase + entriesEnd);
    if (next != 0) {
      if (next > tiffLength) {
        Fail("Illegal subdirectory link");
        return false;
      }
      WalkIfd(next, tiffBase, tiffLength, /*thumbnailDirectory=*/true);
    }
  }

  if (thumbnailOffset > 0 && thumbnailLength > 0 &&
      int64_t{thumbnailOffset} + thumbnailLength <= static_cast<int64_t>(tiffLength)) {
    result->thumbnail = tiffBase + thumbnailOffset;
    result->thumbnailSize = static_cast<uint32_t>(thumbnailLength);
  }
  return true;
}

void JpegExifReader::TakeTag(unsigned tag, int format, std::span<uint8_t> value) {
  ExifInfo& info = result->info;
  const auto number = [&] { return ConvertIfdValue(value, format); };
  const auto real = [&] { return static_cast<float>(number()); };
  const auto integer = [&] { return ToInt32(number()); };
  switch (tag) {
    case 0x010F:
      CopyText(info.make, sizeof info.make - 1, value);
      break;
    case 0x0110:
      CopyText(info.model, sizeof info.model - 1, value);
      break;
    case 0x0112: {
      int32_t orientation = integer();
      if (orientation < 1 || orientation > 8) {
        Fail("Undefined rotation value");
        orientation = 0;
      }
      info.orientation = orientation;
      break;
    }
    case 0x011A:
      info.xResolution = real();
      break;
    case 0x011B:
      info.yResolution = real();
      break;
    case 0x0128:
      UnitInches(integer(), &info.resolutionUnitInches);
      break;
    case 0x829A:
      info.exposureTime = real();
      break;
    case 0x829D:
      info.fNumber = real();
      break;
    case 0x8822:
      info.exposureProgram = integer();
      break;
    case 0x8827: {
      // Some cameras store the ISO speed divided by 200.
      const int32_t iso = integer();
      info.isoSpeed = iso < 50 ? static_cast<int32_t>(static_cast<uint32_t>(iso) * 200u) : iso;
      break;
    }
    case 0x9000:
      CopyText(info.exifVersion, sizeof info.exifVersion - 1, value);
      break;
    case 0x9003:
      // "YYYY:MM:DD hh:mm:ss" becomes "YYYY-MM-DD hh:mm:ss"; a short value is hyphenated only
      // where it has bytes.
      if (value.size() > 4) value[4] = '-';
      if (value.size() > 7) value[7] = '-';
      CopyText(info.dateTimeOriginal, sizeof info.dateTimeOriginal - 1, value);
      break;
    case 0x9102:
      info.compressedBitsPerPixel = integer();
      break;
    case 0x9201:  // shutter speed in APEX units: time = 2^-v
      if (info.exposureTime == 0)
        info.exposureTime = static_cast<float>(1.0 / qor::exact::exp(number() * std::numbers::ln2));
      break;
    case 0x9202:  // aperture in APEX units: f-number = 2^(v/2)
    case 0x9205:
      if (info.fNumber == 0)
        info.fNumber = static_cast<float>(qor::exact::exp(number() * std::numbers::ln2 * 0.5));
      break;
    case 0x9203:
      info.brightness = real();
      break;
    case 0x9204:
      info.exposureBias = real();
      break;
    case 0x9206:
      info.subjectDistance = real();
      break;
    case 0x9207:
      info.meteringMode = integer();
      break;
    case 0x9208:
      info.lightSource = integer();
      break;
    case 0x9209:
      info.flashUsed = (integer() & 7) != 0 ? 1 : 0;
      break;
    case 0x920A:
      info.focalLength = real();
      break;
    case 0x9286:
      TakeUserComment(value);
      break;
    case 0xA002:
    case 0xA003:
      exifImageWidth = std::max(exifImageWidth, integer());
      break;
    case 0xA20E:
      info.focalPlaneXResolution = real();
      break;
    case 0xA20F:
      info.focalPlaneYResolution = real();
      break;
    case 0xA210:
      UnitInches(integer(), &info.focalPlaneUnitInches);
      break;
    default:
      break;
  }
}

void JpegExifReader::TakeUserComment(std::span<uint8_t> value) {
  // Trailing spaces are cut in the held section itself.
  for (std::size_t i = value.size(); i-- > 0;) {
    if (value[i] != ' ') break;
    value[i] = 0;
  }
  // At most 199 bytes, ended there: bytes left further on by a comment section must not run on
  // into this text.
  constexpr std::size_t kMaxText = 199;
  char* comment = result->info.comment;
  if (value.size() >= 5 && std::memcmp(value.data(), "ASCII", 5) == 0) {
    // The character-code prefix is eight bytes; the text starts at its first byte that is
    // neither NUL nor space among bytes 5 to 9.
    for (std::size_t i = 5; i < 10 && i < value.size(); ++i) {
      if (value[i] != 0 && value[i] != ' ') {
        CopyText(comment, kMaxText, value.subspan(i));
        comment[kMaxText] = 0;
        return;
      }
    }
    return;
  }
  CopyText(comment, kMaxText, value);
  comment[kMaxText] = 0;
}

double JpegExifReader::ConvertIfdValue(std::span<const uint8_t> value, int format) const {
  // The first component only; a value too short to hold one converts to 0.
  if (format < 1 || format > 12 || value.size() < kBytesPerFormat[format]) return 0;
  const uint8_t* p = value.data();
  switch (format) {
    case 1:
      return p[0];
    case 3:
      return Get16u(p);
    case 4:
      return Get32u(p);
    case 5:
    case 10: {
      const auto numerator = static_cast<int32_t>(Get32u(p));
      const auto denominator = static_cast<int32_t>(Get32u(p + 4));
      return denominator == 0 ? 0.0 : static_cast<double>(numerator) / denominator;
    }
    case 6:
      return static_cast<int8_t>(p[0]);
    case 8:
      return static_cast<int16_t>(Get16u(p));
    case 9:
      return static_cast<int32_t>(Get32u(p));
    case 11: {  // little-endian IEEE single, whatever the block's order
      const uint32_t bits =
          (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
      return std::bit_cast<float>(bits);
    }
    case 12: {  // little-endian IEEE double, whatever the block's order
      uint64_t bits = 0;
      for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
      return std::bit_cast<double>(bits);
    }
    default:  // ASCII and UNDEFINED have no number
      return 0;
  }
}

}  // namespace qor
