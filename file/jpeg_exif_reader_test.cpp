/*
 * Tests JpegExifReader by building JPEG byte streams in memory, running the reader on them and
 * checking the ExifScan record it fills, its LastError text, what it prints to its output stream
 * and its section count. Tiff lays out a TIFF block of linked directories in either byte order and
 * patches every offset in Build. Jpeg wraps that block in an APP1 section after "Exif" and two
 * zero bytes, and appends frame, comment and scan sections around it. ScanBytes zeroes a fresh
 * record, runs the reader over the bytes and captures its output, so each test starts from an
 * all-zero record. The cases cover the marker walk, frame and comment sections, header and
 * directory failures, per-tag conversion rules and reads kept within each value, plus real camera
 * files when their directory exists.
 */
#include "file/jpeg_exif_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qor {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies the characters byte for byte and adds no terminating NUL; callers append Bytes{0} where
// one is wanted.
Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// Takes the left side by value and appends to it, so a chain such as a + b + c grows one vector
// and returns the concatenation.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---- TIFF block builder ---------------------------------------------------------------------
// Directories are laid out in index order from offset 8, each followed by its values of more
// than four bytes; blobs (thumbnails) come last. Offsets of links and blobs are patched in.

struct Entry {
  // Build looks at the value sources in a fixed order: field first, then directory, then blob, and
  // only then data. Setting one of the first three makes data unused.
  Entry(uint16_t t, uint16_t f, uint32_t c, Bytes d = {})
      : tag(t), format(f), count(c), data(std::move(d)) {}
  uint16_t tag;
  uint16_t format;
  // Written exactly as given and never derived from data, so a test can declare a count that
  // disagrees with the bytes, e.g. count 2 over the four bytes "XYZW".
  uint32_t count;
  Bytes data;                     // encoded value; more than 4 bytes go out of line
  std::optional<uint32_t> field;  // raw 4-byte value field instead of data
  int directory = -1;             // value = offset of this directory
  int blob = -1;                  // value = offset of this blob
};

// Directories are addressed by the indices AddDirectory returns, and the first one added is the
// one written at offset 8. The header's first-directory offset is a separate setting that does not
// move it.
class Tiff {
 public:
  explicit Tiff(bool big_endian) : big_(big_endian) {}

  // The returned index is what Add, SetNext, SetNextRaw, OmitNext and Link expect; passing any
  // other number indexes past the vector.
  int AddDirectory() {
    directories_.push_back({});
    return static_cast<int>(directories_.size()) - 1;
  }
  Tiff& Add(int directory, Entry entry) {
    directories_[directory].entries.push_back(std::move(entry));
    return *this;
  }
  // Build writes the offset of directory next into the link; the default of -1 writes 0, which
  // ends the chain.
  void SetNext(int directory, int next) { directories_[directory].next = next; }
  // A raw link overrides next in Build, letting a test point the chain anywhere, including outside
  // the block.
  void SetNextRaw(int directory, uint32_t raw) { directories_[directory].next_raw = raw; }
  // The directory ends right after its entries, without the 4-byte next link.
  void OmitNext(int directory) { directories_[directory].has_link = false; }
  // Blobs are placed after all directories and their out-of-line values; the index is what
  // BlobOffset takes.
  int AddBlob(Bytes blob) {
    blobs_.push_back(std::move(blob));
    return static_cast<int>(blobs_.size()) - 1;
  }
  // The magic defaults to 42 and the first offset to 8; the header-failure cases replace them to
  // break the block.
  void SetMagic(uint16_t magic) { magic_ = magic; }
  void SetFirstOffset(uint32_t offset) { first_offset_ = offset; }

  // Byte order follows big_: 0x1234 becomes 12 34 for "MM" and 34 12 for "II".
  Bytes U16(uint32_t v) const {
    return big_ ? Bytes{uint8_t(v >> 8), uint8_t(v)} : Bytes{uint8_t(v), uint8_t(v >> 8)};
  }
  Bytes U32(uint32_t v) const {
    return big_ ? Bytes{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}
                : Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  }

  // Format codes match the ValueConversionByFormat table: 3 for SHORT, 4 for LONG, 5 for RATIONAL,
  // 10 for SRATIONAL, each with a count of 1.
  Entry Short(uint16_t tag, uint16_t v) const { return {tag, 3, 1, U16(v)}; }
  Entry Long(uint16_t tag, uint32_t v) const { return {tag, 4, 1, U32(v)}; }
  // Numerator then denominator, eight bytes, so a rational always goes out of line after its
  // directory.
  Entry Rational(uint16_t tag, uint32_t num, uint32_t den) const {
    return {tag, 5, 1, U32(num) + U32(den)};
  }
  Entry SRational(uint16_t tag, int32_t num, int32_t den) const {
    // Negative halves go in as their two's complement bits, e.g. -3 becomes 0xFFFFFFFD.
    return {tag, 10, 1, U32(uint32_t(num)) + U32(uint32_t(den))};
  }
  // ASCII with its terminating NUL counted, as cameras write it.
  Entry Ascii(uint16_t tag, const std::string& s) const {
    // "R98" gives count 4 and four bytes, so it sits inline; "Maker Co" gives count 9 and nine
    // bytes, so it goes out of line.
    return {tag, 2, uint32_t(s.size() + 1), Text(s) + Bytes{0}};
  }
  Entry Undefined(uint16_t tag, const Bytes& b) const { return {tag, 7, uint32_t(b.size()), b}; }
  Entry Link(uint16_t tag, int directory) const {
    Entry e{tag, 4, 1};
    e.directory = directory;
    return e;
  }
  Entry BlobOffset(uint16_t tag, int blob) const {
    Entry e{tag, 4, 1};
    e.blob = blob;
    return e;
  }
  // The raw field is still written through U32, so it follows the block's byte order; it serves
  // bad format codes and offsets that point outside the block.
  static Entry Field(uint16_t tag, uint16_t format, uint32_t count, uint32_t field) {
    Entry e{tag, format, count};
    e.field = field;
    return e;
  }

  // Works in two passes. The first computes where each directory and blob will start, and the
  // second emits bytes, filling links and blob offsets from those positions. Both passes must
  // agree on every size, so a change to the layout in one needs the same change in the other. For
  // example, directories of 1 and 2 entries with links put a blob at 8 + 18 + 30 = 56.
  Bytes Build() const {
    std::vector<uint32_t> directory_at(directories_.size());
    std::vector<uint32_t> blob_at(blobs_.size());
    // Starts right after the 8-byte header (byte order mark, magic, first offset). first_offset_
    // is ignored here, so directories stay at 8 whatever the header says.
    uint32_t position = 8;
    for (std::size_t d = 0; d < directories_.size(); ++d) {
      const Directory& dir = directories_[d];
      directory_at[d] = position;
      // A 2-byte entry count, 12 bytes per entry, and a 4-byte link unless OmitNext removed it.
      position += 2 + 12 * uint32_t(dir.entries.size()) + (dir.has_link ? 4 : 0);
      for (const Entry& e : dir.entries) {
        // The same test that sends data out of line during emission; the two must match or every
        // later offset shifts.
        if (!e.field && e.directory < 0 && e.blob < 0 && e.data.size() > 4) {
          position += uint32_t(e.data.size());
        }
      }
    }
    for (std::size_t b = 0; b < blobs_.size(); ++b) {
      blob_at[b] = position;
      position += uint32_t(blobs_[b].size());
    }

    Bytes out = big_ ? Text("MM") : Text("II");
    // The magic and first offset are written in the block's byte order, after the "II" or "MM"
    // mark.
    out = out + U16(magic_) + U32(first_offset_);
    for (const Directory& dir : directories_) {
      out = out + U16(uint32_t(dir.entries.size()));
      // Out-of-line values start right after this directory's entries and link. out already holds
      // the count here, and because out begins at the byte order mark, every offset is relative to
      // the TIFF header.
      uint32_t value_at =
          uint32_t(out.size()) + 12 * uint32_t(dir.entries.size()) + (dir.has_link ? 4 : 0);
      Bytes values;
      for (const Entry& e : dir.entries) {
        out = out + U16(e.tag) + U16(e.format) + U32(e.count);
        if (e.field) {
          out = out + U32(*e.field);
        } else if (e.directory >= 0) {
          out = out + U32(directory_at[e.directory]);
        } else if (e.blob >= 0) {
          out = out + U32(blob_at[e.blob]);
        } else if (e.data.size() > 4) {
          out = out + U32(value_at);
          value_at += uint32_t(e.data.size());
          values = values + e.data;
        } else {
          // Values of four bytes or fewer sit left-aligned in the field and are zero padded: Short
          // 6 gives 06 00 00 00 in II and 00 06 00 00 in MM.
          Bytes inline_value = e.data;
          inline_value.resize(4, 0);
          out = out + inline_value;
        }
      }
      if (dir.has_link) {
        // A raw link wins, then the offset of the next directory, and otherwise 0.
        out = out + U32(dir.next_raw ? *dir.next_raw : dir.next >= 0 ? directory_at[dir.next] : 0);
      }
      // Values follow the link, in entry order, matching the space reserved in the first pass.
      out = out + values;
    }
    for (const Bytes& blob : blobs_)
      out = out + blob;
    return out;
  }

 private:
  // Per-directory layout state; has_link false drops the 4-byte next link, so the directory ends
  // right after its entries.
  struct Directory {
    std::vector<Entry> entries;
    int next = -1;
    std::optional<uint32_t> next_raw;
    bool has_link = true;
  };
  bool big_;
  uint16_t magic_ = 42;
  uint32_t first_offset_ = 8;
  std::vector<Directory> directories_;
  std::vector<Bytes> blobs_;
};

// ---- JPEG section builder -------------------------------------------------------------------

class Jpeg {
 public:
  // Every stream starts with the start-of-image marker FF D8.
  Jpeg() : bytes_{0xFF, 0xD8} {}
  // The length field counts its own two bytes plus the body, written big-endian: a 6-byte body
  // gives 00 08. The marker keeps only its low byte through the uint8_t cast.
  Jpeg& Section(int marker, const Bytes& body) {
    const std::size_t length = body.size() + 2;
    bytes_ = bytes_ + Bytes{0xFF, uint8_t(marker), uint8_t(length >> 8), uint8_t(length)} + body;
    return *this;
  }
  // Appends bytes without any marker or length, for malformed streams and scan data.
  Jpeg& Raw(const Bytes& b) {
    bytes_ = bytes_ + b;
    return *this;
  }
  Jpeg& App1(const Bytes& block) { return Section(0xE1, block); }
  Jpeg& Exif(const Tiff& tiff) { return App1(Text("Exif") + Bytes{0, 0} + tiff.Build()); }
  Jpeg& Comment(const std::string& text) { return Section(0xFE, Text(text)); }
  // The body is precision 8, then height and width big-endian, then the component count, with no
  // component specifications. Frame(0xC0, 64, 48, 3) gives 8, 0, 48, 0, 64, 3.
  Jpeg& Frame(int marker, int width, int height, int components) {
    return Section(marker, {8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8),
                            uint8_t(width), uint8_t(components)});
  }
  // Start of scan, then entropy-coded bytes the reader must never look at.
  Jpeg& Scan() {
    Section(0xDA, {1, 1, 0, 0, 63, 0});
    // The data holds a stuffed FF 00 pair and ends with the end-of-image marker.
    return Raw({0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD9});
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// ---- Running the reader ---------------------------------------------------------------------

struct Scanned {
  // The reader holds a pointer to scan, so Scanned lives on the heap behind a unique_ptr and its
  // address stays fixed once ScanBytes returns.
  ExifScan scan;
  std::unique_ptr<JpegExifReader> reader;
  bool ok = false;
  std::string output;  // what the reader wrote on its own output stream
  const ExifInfo& info() const { return scan.info; }
  // Reads the reader's last error message after the scan; it is empty when no error was recorded.
  std::string error() const { return reader->LastError(); }
};

// The reader has written to the temporary file, so the position is rewound before every byte is
// read back.
std::string ReadAll(std::FILE* f) {
  std::string text;
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;)
    text += char(c);
  return text;
}

// Zeroes the whole record first, so any field the reader leaves alone reads as 0 or an empty
// string; several tests expect exactly those zeros. The reader writes its messages to a temporary
// file, which is read back and closed.
std::unique_ptr<Scanned> ScanBytes(const Bytes& bytes) {
  auto s = std::make_unique<Scanned>();
  std::memset(&s->scan, 0, sizeof s->scan);
  std::FILE* out = std::tmpfile();
  s->reader = std::make_unique<JpegExifReader>(&s->scan, out);
  s->ok = s->reader->ScanJpegBuffer(bytes.data(), bytes.size());
  s->output = ReadAll(out);
  std::fclose(out);
  return s;
}

std::unique_ptr<Scanned> ScanBytes(const Jpeg& jpeg) {
  return ScanBytes(jpeg.bytes());
}

// A JPEG with one "Exif" block, a frame header and the start of scan.
std::unique_ptr<Scanned> ScanExif(const Tiff& tiff) {
  // The frame header says 64 by 48, and this is what the record's width and height show for the
  // Camera block, even though its EXIF directory gives 3000 by 2000.
  return ScanBytes(Jpeg().Exif(tiff).Frame(0xC0, 64, 48, 3).Scan());
}

// A typical camera block: IFD0 -> EXIF sub-directory -> interoperability directory, and IFD1
// with a thumbnail.
const Bytes kThumbnail = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x02, 0xFF, 0xD9};

// IFD0 links to the EXIF sub-directory through tag 0x8769 and chains to IFD1 as its next
// directory. The EXIF sub-directory links the interoperability directory through 0xA005, and IFD1
// gives the thumbnail blob's offset and length. Values are chosen so
// CameraRecordIsTheSameInBothByteOrders can check each one, e.g. 28/10 becomes fNumber 2.8 and
// 35/10 becomes subjectDistance 3.5.
Tiff Camera(bool big_endian) {
  Tiff t(big_endian);
  const int ifd0 = t.AddDirectory();
  const int exif = t.AddDirectory();
  const int interop = t.AddDirectory();
  const int ifd1 = t.AddDirectory();
  t.Add(ifd0, t.Ascii(0x010F, "Maker Co"))
      .Add(ifd0, t.Ascii(0x0110, "Model X100"))
      .Add(ifd0, t.Short(0x0112, 6))
      .Add(ifd0, t.Rational(0x011A, 300, 1))
      .Add(ifd0, t.Rational(0x011B, 72, 1))
      .Add(ifd0, t.Short(0x0128, 2))
      .Add(ifd0, t.Link(0x8769, exif));
  t.SetNext(ifd0, ifd1);
  t.Add(exif, t.Rational(0x829A, 1, 250))
      .Add(exif, t.Rational(0x829D, 28, 10))
      .Add(exif, t.Short(0x8822, 2))
      .Add(exif, t.Short(0x8827, 100))
      .Add(exif, t.Undefined(0x9000, Text("0230")))
      .Add(exif, t.Ascii(0x9003, "2010:05:17 12:30:45"))
      .Add(exif, t.Rational(0x9102, 48, 10))
      .Add(exif, t.SRational(0x9201, 8, 1))  // ignored: ExposureTime is there
      .Add(exif, t.SRational(0x9203, -3, 2))
      .Add(exif, t.SRational(0x9204, -1, 3))
      .Add(exif, t.Rational(0x9206, 35, 10))
      .Add(exif, t.Short(0x9207, 5))
      .Add(exif, t.Short(0x9208, 4))
      .Add(exif, t.Short(0x9209, 0x19))
      .Add(exif, t.Rational(0x920A, 50, 1))
      .Add(exif, t.Undefined(0x9286, Text("ASCII") + Bytes{0, 0, 0} + Text("Hello   ")))
      .Add(exif, t.Long(0xA002, 3000))
      .Add(exif, t.Short(0xA003, 2000))
      .Add(exif, t.Link(0xA005, interop))
      .Add(exif, t.Rational(0xA20E, 4000, 3))
      .Add(exif, t.Rational(0xA20F, 4000, 3))
      .Add(exif, t.Short(0xA210, 3));
  // "R98" with its NUL fills exactly four bytes, so this value is stored inline.
  t.Add(interop, t.Ascii(0x0001, "R98"));
  const int thumbnail = t.AddBlob(kThumbnail);
  // The length tag holds 8, the size of kThumbnail.
  t.Add(ifd1, t.BlobOffset(0x0201, thumbnail)).Add(ifd1, t.Long(0x0202, kThumbnail.size()));
  return t;
}

// One tag in IFD0 of an otherwise empty block.
Tiff OneTag(bool big_endian, Entry entry) {
  // A single directory at offset 8 whose next link is 0, so the walk reads only this entry.
  Tiff t(big_endian);
  t.Add(t.AddDirectory(), std::move(entry));
  return t;
}

// ---- Section walk ---------------------------------------------------------------------------

struct WalkCase {
  // A case for the marker walk. ok is what ScanJpegBuffer returns, error is LastError, output is
  // the text printed to the stream, and sections is SectionCount.
  const char* name;
  Bytes bytes;
  bool ok;
  const char* error;
  const char* output;
  int sections;
};

TEST(JpegExifReaderWalk, MarkersLengthsAndMessages) {
  // sos is a complete stream: SOI, then the SOS section, then scan data. after_soi drops the
  // leading FF D8 so it can follow other sections.
  const Bytes sos = Jpeg().Scan().bytes();
  const Bytes after_soi(sos.begin() + 2, sos.end());
  // A frame header section with length 8, i.e. six body bytes.
  const Bytes sof = {0xFF, 0xC0, 0, 8, 8, 0, 1, 0, 1, 3};
  const auto fill = [](int n) { return Bytes(n, 0xFF); };
  // "six fill bytes" puts five FF bytes plus the frame header's own FF, six in all, before the
  // marker and is accepted; one more is rejected with a printed message. "marker without 0xFF"
  // shows a bare DB after SOI is still taken as a marker and counted. "end of image before scan"
  // prints a message and counts one section.
  const WalkCase cases[] = {
      {"not a JPEG", Text("GIF89a"), false, "", "", 0},
      {"empty", {}, false, "", "", 0},
      {"start of scan reached", sos, true, "", "", 1},
      {"six fill bytes", Bytes{0xFF, 0xD8} + fill(5) + sof + after_soi, true, "", "", 2},
      {"seven fill bytes", Bytes{0xFF, 0xD8} + fill(6) + sof + after_soi, false, "",
       "too many padding unsigned chars\n", 0},
      {"marker without 0xFF", Bytes{0xFF, 0xD8, 0xDB, 0, 3, 0} + after_soi, true, "", "", 2},
      {"length below 2", Bytes{0xFF, 0xD8, 0xFF, 0xDB, 0, 1}, false, "invalid marker", "", 0},
      {"end of file in length", Bytes{0xFF, 0xD8, 0xFF, 0xDB, 0}, false, "invalid marker", "", 0},
      {"end of file before marker", Bytes{0xFF, 0xD8}, false, "invalid marker", "", 0},
      {"end of image at end of file", Bytes{0xFF, 0xD8, 0xFF, 0xD9}, false, "invalid marker", "",
       0},
      {"short body", Bytes{0xFF, 0xD8, 0xFF, 0xDB, 0, 10, 1, 2, 3}, false, "Premature end of file?",
       "", 0},
      {"end of image before scan", Bytes{0xFF, 0xD8, 0xFF, 0xD9, 0, 2}, false, "",
       "No image in jpeg!\n", 1},
      {"discarded sections are not counted",
       Jpeg()
           .Section(0xE0, Text("JFIF"))
           .App1(Text("http://ns.adobe.com/xap/1.0/"))
           .Comment("a")
           .Comment("b")
           .Section(0xE0, {})
           .Scan()
           .bytes(),
       true, "", "", 2},
  };
  // None of these streams carries an Exif block, so exifFound must stay 0 in every case.
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = ScanBytes(c.bytes);
    EXPECT_EQ(s->ok, c.ok);
    EXPECT_EQ(s->error(), c.error);
    EXPECT_EQ(s->output, c.output);
    EXPECT_EQ(s->reader->SectionCount(), c.sections);
    EXPECT_EQ(s->scan.exifFound, 0);
  }
}

// Nineteen DQT sections plus the Exif section make 20 held sections, and the 25 empty APP0
// sections are not counted. The Exif block is still parsed, as make shows, and the scan fails when
// the start of scan would become the twenty-first.
TEST(JpegExifReaderWalk, TwentiethHeldSectionIsActedOnThenTheScanFails) {
  Jpeg jpeg;
  for (int i = 0; i < 19; ++i)
    jpeg.Section(0xDB, {uint8_t(i)});
  for (int i = 0; i < 25; ++i)
    jpeg.Section(0xE0, {});  // discarded: not counted
  jpeg.Exif(Camera(false)).Scan();
  const auto s = ScanBytes(jpeg);
  EXPECT_FALSE(s->ok);
  EXPECT_EQ(s->error(), "Too many sections in jpg file");
  EXPECT_EQ(s->reader->SectionCount(), 20);
  EXPECT_EQ(s->scan.exifFound, 1);
  EXPECT_STREQ(s->info().make, "Maker Co");

  // Nineteen sections plus the start of scan also make 20, and this scan succeeds, so 20 held
  // sections are allowed.
  Jpeg fits;
  for (int i = 0; i < 19; ++i)
    fits.Section(0xDB, {uint8_t(i)});
  EXPECT_TRUE(ScanBytes(fits.Scan())->ok);
}

// The same bytes read from a FILE and from memory must give a record equal byte for byte, padding
// included, since both records were zeroed before the scan.
TEST(JpegExifReaderWalk, FileStreamAndMemoryGiveTheSameRecord) {
  const Bytes bytes =
      Jpeg().Comment("note").Exif(Camera(true)).Frame(0xC2, 640, 480, 3).Scan().bytes();
  const auto memory = ScanBytes(bytes);

  ExifScan scan;
  std::memset(&scan, 0, sizeof scan);
  std::FILE* file = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  // Built without an output stream, unlike ScanBytes, so messages are not captured here.
  JpegExifReader reader(&scan);
  EXPECT_TRUE(reader.ScanJpegFile(file));
  std::fclose(file);
  EXPECT_TRUE(memory->ok);
  EXPECT_EQ(std::memcmp(&scan.info, &memory->scan.info, sizeof(ExifInfo)), 0);
  ASSERT_EQ(scan.thumbnailSize, kThumbnail.size());
  EXPECT_EQ(Bytes(scan.thumbnail, scan.thumbnail + scan.thumbnailSize), kThumbnail);
  // A null FILE is refused with false.
  EXPECT_FALSE(reader.ScanJpegFile(nullptr));
}

// ---- Frame header and comment sections ------------------------------------------------------

TEST(JpegExifReaderSections, FrameHeader) {
  // Three components give isColor 1, and the frame marker itself becomes process.
  auto s = ScanBytes(Jpeg().Frame(0xC2, 1920, 1080, 3).Scan());
  EXPECT_EQ(s->info().width, 1920);
  EXPECT_EQ(s->info().height, 1080);
  EXPECT_EQ(s->info().isColor, 1);
  EXPECT_EQ(s->info().process, 0xC2);

  // A later frame header wins; DHT (0xC4) shares the marker range but is no frame header.
  s = ScanBytes(Jpeg().Frame(0xC0, 10, 20, 3).Frame(0xC1, 300, 200, 1).Frame(0xC4, 9, 9, 3).Scan());
  EXPECT_EQ(s->info().width, 300);
  EXPECT_EQ(s->info().height, 200);
  EXPECT_EQ(s->info().isColor, 0);
  EXPECT_EQ(s->info().process, 0xC1);

  // A header cut short by its own length is not read past the section.
  s = ScanBytes(Jpeg().Section(0xC0, {8, 1, 0}).Scan());
  EXPECT_TRUE(s->ok);
  EXPECT_EQ(s->info().width, 0);
  EXPECT_EQ(s->info().process, 0);
}

TEST(JpegExifReaderSections, CommentText) {
  // CR LF becomes LF, while a lone CR and the control byte 0x07 each become '?'.
  auto s = ScanBytes(Jpeg().Comment("a\r\nb\rc\a").Scan());
  EXPECT_STREQ(s->info().comment, "a\nb?c?");
  // TAB, LF and bytes from 128 on pass; a CR that ends the section is no line end.
  s = ScanBytes(Jpeg().Comment("\t\n\xE9\x01\r").Scan());
  EXPECT_STREQ(s->info().comment, "\t\n\xE9??");
  // Only the first comment section counts.
  s = ScanBytes(Jpeg().Comment("first").Comment("second").Scan());
  EXPECT_STREQ(s->info().comment, "first");
  // At most 998 characters.
  s = ScanBytes(Jpeg().Comment(std::string(1500, 'x')).Scan());
  EXPECT_EQ(std::strlen(s->info().comment), 998u);
}

// A comment section before an Exif block ends up empty when the block has no user comment and
// becomes "Hello" when it has one. A comment section after the block replaces the user comment.
TEST(JpegExifReaderSections, CommentAgainstUserComment) {
  Tiff without(false);
  without.Add(without.AddDirectory(), without.Ascii(0x010F, "Make"));
  EXPECT_STREQ(ScanBytes(Jpeg().Comment("com").Exif(without).Scan())->info().comment, "");
  EXPECT_STREQ(ScanBytes(Jpeg().Comment("com").Exif(Camera(false)).Scan())->info().comment,
               "Hello");
  EXPECT_STREQ(ScanBytes(Jpeg().Exif(Camera(false)).Comment("com").Scan())->info().comment, "com");
}

// ---- EXIF block -----------------------------------------------------------------------------

TEST(JpegExifReaderExif, CameraRecordIsTheSameInBothByteOrders) {
  // The same camera block in both byte orders must give identical records, checked field by field
  // and then with memcmp over the whole ExifInfo.
  const auto ii = ScanExif(Camera(false));
  const auto mm = ScanExif(Camera(true));
  for (const Scanned* s : {ii.get(), mm.get()}) {
    SCOPED_TRACE(s == ii.get() ? "II" : "MM");
    const ExifInfo& info = s->info();
    EXPECT_TRUE(s->ok);
    EXPECT_EQ(s->scan.exifFound, 1);
    EXPECT_EQ(s->error(), "");
    EXPECT_STREQ(info.exifVersion, "0230");
    EXPECT_STREQ(info.make, "Maker Co");
    EXPECT_STREQ(info.model, "Model X100");
    EXPECT_STREQ(info.dateTimeOriginal, "2010-05-17 12:30:45");
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 48);
    EXPECT_EQ(info.orientation, 6);
    EXPECT_EQ(info.flashUsed, 1);
    EXPECT_EQ(info.focalLength, 50.0f);
    // Comes from 0x829A, 1/250; the APEX value of 8 under 0x9201 would give 1/256 and is not used.
    EXPECT_EQ(info.exposureTime, static_cast<float>(1.0 / 250));
    EXPECT_EQ(info.fNumber, 2.8f);
    EXPECT_EQ(info.subjectDistance, 3.5f);
    EXPECT_EQ(info.exposureBias, static_cast<float>(-1.0 / 3));
    EXPECT_EQ(info.lightSource, 4);
    EXPECT_EQ(info.meteringMode, 5);
    EXPECT_EQ(info.exposureProgram, 2);
    EXPECT_EQ(info.isoSpeed, 100);
    EXPECT_EQ(info.compressedBitsPerPixel, 4);  // 4.8 truncated
    EXPECT_EQ(info.xResolution, 300.0f);
    EXPECT_EQ(info.yResolution, 72.0f);
    EXPECT_EQ(info.resolutionUnitInches, 1.0f);
    // From 0x9203, -3/2; 0x9204, -1/3, gives exposureBias.
    EXPECT_EQ(info.brightness, -1.5f);
    EXPECT_EQ(info.focalPlaneXResolution, static_cast<float>(4000.0 / 3));
    EXPECT_EQ(info.focalPlaneYResolution, static_cast<float>(4000.0 / 3));
    // Code 3 under 0xA210 converts to 1/2.54 inches per unit, matching the UnitCodes table.
    EXPECT_EQ(info.focalPlaneUnitInches, 0.39370078f);
    // The larger pixel dimension (3000) over 4000/3 pixels per centimetre: 2.25 cm.
    EXPECT_NEAR(info.sensorWidth, 2.25 / 2.54, 1e-6);
    EXPECT_STREQ(info.comment, "Hello");
    ASSERT_EQ(s->scan.thumbnailSize, kThumbnail.size());
    EXPECT_EQ(Bytes(s->scan.thumbnail, s->scan.thumbnail + s->scan.thumbnailSize), kThumbnail);
  }
  EXPECT_EQ(std::memcmp(&ii->info(), &mm->info(), sizeof(ExifInfo)), 0);
}

// Pins the byte layout of ExifInfo on a little-endian host: text and integer fields are read at
// fixed offsets, so reordering or resizing a field fails here.
TEST(JpegExifReaderExif, RecordBytesAsTheHostSeesThem) {
  const auto s = ScanExif(Camera(false));
  const auto* raw = reinterpret_cast<const uint8_t*>(&s->info());
  // Assembles a little-endian 32-bit integer from four record bytes.
  const auto int_at = [&](int offset) {
    return int32_t(uint32_t(raw[offset]) | uint32_t(raw[offset + 1]) << 8 |
                   uint32_t(raw[offset + 2]) << 16 | uint32_t(raw[offset + 3]) << 24);
  };
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw) + 5), "Maker Co");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw) + 77), "2010-05-17 12:30:45");
  // The 19-character date at offset 77 ends with its NUL at 96, and the three bytes after it must
  // be zero.
  EXPECT_EQ(raw[97] | raw[98] | raw[99], 0);
  EXPECT_EQ(int_at(100), 48);
  EXPECT_EQ(int_at(104), 64);
  EXPECT_EQ(int_at(116), 0xC0);
  EXPECT_EQ(int_at(160), 100);
  EXPECT_EQ(int_at(180), 0x43960000);  // 300.0f
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw) + 196), "Hello");
}

// block is the APP1 body as written, "Exif" prefix included; error is the expected LastError text.
struct HeaderCase {
  const char* name;
  Bytes block;  // the APP1 body
  const char* error;
};

TEST(JpegExifReaderExif, HeaderFailures) {
  const Bytes exif = Text("Exif") + Bytes{0, 0};
  // "magic in wrong order" writes 2A 00 after "MM", which reads as 0x2A00 and not 42. First
  // offsets of 7 and 17 are rejected while 16 is accepted in the next test. "no directory" has a
  // valid header at offset 8 but no bytes for the entry count.
  const HeaderCase cases[] = {
      {"no zero bytes", Text("Exif") + Bytes{0, 1} + Text("II*") + Bytes{0, 8, 0, 0, 0},
       "Incorrect Exif header"},
      {"cut after Exif", Text("Exif"), "Incorrect Exif header"},
      {"byte order", exif + Text("IM*") + Bytes{0, 8, 0, 0, 0}, "Invalid Exif alignment marker."},
      {"cut before byte order", exif + Text("I"), "Invalid Exif alignment marker."},
      {"magic", exif + Text("II+") + Bytes{0, 8, 0, 0, 0}, "Invalid Exif start (1)"},
      {"magic in wrong order", exif + Text("MM*") + Bytes{0, 0, 0, 0, 8}, "Invalid Exif start (1)"},
      {"cut before magic", exif + Text("MM"), "Invalid Exif start (1)"},
      {"offset 7", exif + Text("II*") + Bytes{0, 7, 0, 0, 0, 0, 0},
       "Suspicious offset of first IFD value"},
      {"offset 17", exif + Text("MM") + Bytes{0, 42, 0, 0, 0, 17, 0, 0},
       "Suspicious offset of first IFD value"},
      {"cut in offset", exif + Text("II*") + Bytes{0, 8, 0},
       "Suspicious offset of first IFD value"},
      {"no directory", exif + Text("II*") + Bytes{0, 8, 0, 0, 0}, "Illegally sized directory"},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = ScanBytes(Jpeg().App1(c.block).Scan());
    EXPECT_TRUE(s->ok);  // a failed block does not stop the scan
    EXPECT_EQ(s->scan.exifFound, 0);
    EXPECT_EQ(s->error(), c.error);
    // The Exif section is counted even when its block fails, giving 2 with the start of scan.
    EXPECT_EQ(s->reader->SectionCount(), 2);  // the "Exif" section is kept
  }
}

TEST(JpegExifReaderExif, FirstDirectoryOffsetUpTo16IsAcceptedButReadAt8) {
  // Build always places IFD0 at 8; the header claims 16, and the ISO value is still found, so the
  // directory is read from 8.
  Tiff t = OneTag(false, Tiff(false).Short(0x8827, 80));
  t.SetFirstOffset(16);
  EXPECT_EQ(ScanExif(t)->info().isoSpeed, 80);
}

// A failure in IFD0 fails the block; one in a directory reached through a link ends only
// that directory. Tags before the failing entry stay written either way.
struct DirectoryCase {
  // entry is the entry under test; fails_block says whether exifFound ends up 0 and the entries
  // after it stay unread.
  const char* name;
  Entry entry;
  bool in_subdirectory;  // the entry sits in IFD0's EXIF sub-directory
  bool fails_block;
  const char* error;
};

TEST(JpegExifReaderExif, DirectoryFailures) {
  for (bool big : {false, true}) {
    const Tiff w(big);
    // "value size overflows 32 bits" uses format 12, DOUBLE, whose eight bytes times 0x40000000
    // components make 2^33. "sub-directory entries do not fit" points the link at offset 0, where
    // the byte order mark "II" or "MM" is read as an entry count of 0x4949 or 0x4D4D, far beyond
    // the block.
    const DirectoryCase cases[] = {
        {"format 13", Tiff::Field(0x0110, 13, 1, 0), false, true,
         "Illegal format code in EXIF dir"},
        {"value outside", Tiff::Field(0x0110, 2, 40, 1000), false, true,
         "Illegal pointer offset value in EXIF."},
        {"value size overflows 32 bits", Tiff::Field(0x0110, 12, 0x40000000, 8), false, true,
         "Illegal pointer offset value in EXIF."},
        {"sub-directory outside", Tiff::Field(0x8769, 4, 1, 5000), false, true,
         "Illegal subdirectory link"},
        {"sub-directory entries do not fit", Tiff::Field(0x8769, 4, 1, 0), false, false,
         "Illegally sized directory"},
        {"format 13 in sub-directory", Tiff::Field(0x0110, 13, 1, 0), true, false,
         "Illegal format code in EXIF dir"},
    };
    for (const DirectoryCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (big ? " MM" : " II"));
      Tiff t(big);
      const int ifd0 = t.AddDirectory();
      t.Add(ifd0, w.Ascii(0x010F, "Before"));
      if (c.in_subdirectory) {
        const int sub = t.AddDirectory();
        t.Add(ifd0, t.Link(0x8769, sub));
        t.Add(sub, w.Short(0x8827, 400)).Add(sub, c.entry).Add(sub, w.Short(0x8822, 3));
      } else {
        t.Add(ifd0, c.entry);
      }
      // Added after the entry under test, so meteringMode 2 shows whether the walk of IFD0 went on
      // past it.
      t.Add(ifd0, w.Short(0x9207, 2));
      const auto s = ScanExif(t);
      EXPECT_EQ(s->error(), c.error);
      EXPECT_EQ(s->scan.exifFound, c.fails_block ? 0 : 1);
      EXPECT_STREQ(s->info().make, "Before");
      EXPECT_EQ(s->info().meteringMode, c.fails_block ? 0 : 2);
      // ISO, written before the bad sub-directory entry, stays; exposure program, after it, is
      // never read.
      if (c.in_subdirectory) {
        EXPECT_EQ(s->info().isoSpeed, 400);
        EXPECT_EQ(s->info().exposureProgram, 0);
      }
    }
  }
}

TEST(JpegExifReaderExif, NextDirectoryLink) {
  Tiff t(true);
  const int ifd0 = t.AddDirectory();
  t.Add(ifd0, t.Short(0x9207, 2));
  // A link of 0x10000 points far outside a block of a few dozen bytes and fails the whole block.
  t.SetNextRaw(ifd0, 0x10000);
  auto s = ScanExif(t);
  EXPECT_EQ(s->error(), "Illegal subdirectory link");
  EXPECT_EQ(s->scan.exifFound, 0);

  // No room for the link after the entries: there is none.
  Tiff cut(false);
  const int dir = cut.AddDirectory();
  cut.Add(dir, cut.Short(0x9207, 2));
  // The directory ends exactly at the block's end, so there are no bytes for a link, and the walk
  // treats the directory as the last one.
  cut.OmitNext(dir);
  s = ScanExif(cut);
  EXPECT_EQ(s->scan.exifFound, 1);
  EXPECT_EQ(s->info().meteringMode, 2);
}

TEST(JpegExifReaderExif, LastBlockDecidesExifFound) {
  // The byte order mark "XX" fails this block at its header.
  const Bytes bad = Text("Exif") + Bytes{0, 0} + Text("XX");
  auto s = ScanBytes(Jpeg().Exif(Camera(false)).App1(bad).Scan());
  EXPECT_EQ(s->scan.exifFound, 0);
  EXPECT_STREQ(s->info().make, "Maker Co");  // nothing is undone
  s = ScanBytes(Jpeg().App1(bad).Exif(Camera(false)).Scan());
  EXPECT_EQ(s->scan.exifFound, 1);
}

// ---- Tag rules ------------------------------------------------------------------------------

TEST(JpegExifReaderTags, ValueConversionByFormat) {
  struct Case {
    const char* name;
    uint16_t format;
    uint32_t count;
    Bytes (*value)(const Tiff&);
    float expected;
  };
  const Case cases[] = {
      {"BYTE", 1, 1, [](const Tiff&) { return Bytes{200}; }, 200},
      {"ASCII", 2, 4, [](const Tiff&) { return Text("123"); }, 0},
      {"SHORT", 3, 1, [](const Tiff& t) { return t.U16(65534); }, 65534},
      {"LONG", 4, 1, [](const Tiff& t) { return t.U32(4000000000u); }, 4e9f},
      {"RATIONAL", 5, 1, [](const Tiff& t) { return t.U32(1) + t.U32(4); }, 0.25f},
      {"RATIONAL signed halves", 5, 1, [](const Tiff& t) { return t.U32(0xFFFFFFFE) + t.U32(4); },
       -0.5f},
      {"RATIONAL over 0", 5, 1, [](const Tiff& t) { return t.U32(7) + t.U32(0); }, 0},
      {"SBYTE", 6, 1, [](const Tiff&) { return Bytes{0xFE}; }, -2},
      {"UNDEFINED", 7, 1, [](const Tiff&) { return Bytes{9}; }, 0},
      {"SSHORT", 8, 1, [](const Tiff& t) { return t.U16(0xFFFE); }, -2},
      {"SLONG", 9, 1, [](const Tiff& t) { return t.U32(uint32_t(-70000)); }, -70000},
      {"SRATIONAL", 10, 1, [](const Tiff& t) { return t.U32(uint32_t(-1)) + t.U32(4); }, -0.25f},
      {"FLOAT little-endian always", 11, 1,
       [](const Tiff&) {
         return Bytes{0, 0, 0xC0, 0x3F};
       },
       1.5f},
      {"DOUBLE little-endian always", 12, 1,
       [](const Tiff&) { return Bytes{0, 0, 0, 0, 0, 0, 2, 0x40}; }, 2.25f},
      {"format 0", 0, 1,
       [](const Tiff&) {
         return Bytes{1, 2, 3, 4};
       },
       0},
      {"no component", 5, 0, [](const Tiff&) { return Bytes{}; }, 0},
      {"first of several", 3, 3, [](const Tiff& t) { return t.U16(7) + t.U16(8) + t.U16(9); }, 7},
  };
  for (bool big : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (big ? " MM" : " II"));
      const Tiff w(big);
      // Values of four bytes or fewer go inline, so only RATIONAL, SRATIONAL and DOUBLE values go
      // out of line here.
      const auto s = ScanExif(OneTag(big, Entry{0x9203, c.format, c.count, c.value(w)}));
      EXPECT_EQ(s->scan.exifFound, 1);
      EXPECT_EQ(s->info().brightness, c.expected);
    }
  }
}

TEST(JpegExifReaderTags, IntegerRules) {
  struct Case {
    const char* name;
    uint16_t tag;
    uint16_t value;
    int32_t ExifInfo::*field;
    int32_t expected;
  };
  // ISO 2 is below 50 and multiplied by 200, giving 400, while 50 is kept as it is. The flash
  // cases set flashUsed for 0x01 and 0x06 and clear it for 0x18.
  const Case cases[] = {
      {"ISO below 50 is in units of 200", 0x8827, 2, &ExifInfo::isoSpeed, 400},
      {"ISO 50", 0x8827, 50, &ExifInfo::isoSpeed, 50},
      {"flash fired", 0x9209, 0x01, &ExifInfo::flashUsed, 1},
      {"flash return light only", 0x9209, 0x06, &ExifInfo::flashUsed, 1},
      {"flash off, auto mode", 0x9209, 0x18, &ExifInfo::flashUsed, 0},
      {"orientation 8", 0x0112, 8, &ExifInfo::orientation, 8},
      {"orientation 1", 0x0112, 1, &ExifInfo::orientation, 1},
      {"light source", 0x9208, 17, &ExifInfo::lightSource, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = ScanExif(OneTag(true, Tiff(true).Short(c.tag, c.value)));
    EXPECT_EQ(s->info().*c.field, c.expected);
    EXPECT_EQ(s->error(), "");
  }
}

TEST(JpegExifReaderTags, BadOrientationIsReportedAndTheWalkGoesOn) {
  // 0 and 9 both lie outside 1 to 8. Each clears the 6 written by the entry before it, records an
  // error and lets the walk go on to read ISO 200.
  for (uint16_t orientation : {0, 9}) {
    Tiff t(false);
    const int ifd0 = t.AddDirectory();
    t.Add(ifd0, t.Short(0x0112, 6)).Add(ifd0, t.Short(0x0112, orientation));
    t.Add(ifd0, t.Short(0x8827, 200));
    const auto s = ScanExif(t);
    EXPECT_EQ(s->info().orientation, 0);
    EXPECT_EQ(s->error(), "Undefined rotation value");
    EXPECT_EQ(s->info().isoSpeed, 200);
    EXPECT_EQ(s->scan.exifFound, 1);
  }
}

TEST(JpegExifReaderTags, UnitCodes) {
  // Codes 1 and 2 both give 1.0; 3, 4 and 5 give 1/2.54, 1/25.4 and 1/25400 inches per unit.
  const std::pair<uint16_t, float> cases[] = {
      {1, 1.0f}, {2, 1.0f}, {3, 0.39370078f}, {4, 0.039370079f}, {5, 0.000039370079f}};
  for (const auto& [code, inches] : cases) {
    SCOPED_TRACE(code);
    Tiff t(false);
    const int ifd0 = t.AddDirectory();
    t.Add(ifd0, t.Short(0x0128, code)).Add(ifd0, t.Short(0xA210, code));
    const auto s = ScanExif(t);
    EXPECT_EQ(s->info().resolutionUnitInches, inches);
    EXPECT_EQ(s->info().focalPlaneUnitInches, inches);
  }
  // A code outside the table leaves what an earlier tag wrote.
  Tiff t(false);
  const int ifd0 = t.AddDirectory();
  // Resolution code 6 is ignored and keeps the 1/2.54 from code 3; focal-plane code 0 leaves the
  // zero that ScanBytes put there.
  t.Add(ifd0, t.Short(0x0128, 3)).Add(ifd0, t.Short(0x0128, 6)).Add(ifd0, t.Short(0xA210, 0));
  const auto s = ScanExif(t);
  EXPECT_EQ(s->info().resolutionUnitInches, 0.39370078f);
  EXPECT_EQ(s->info().focalPlaneUnitInches, 0.0f);
}

TEST(JpegExifReaderTags, ApexFallbacks) {
  Tiff t(true);
  const int ifd0 = t.AddDirectory();
  // With no ExposureTime or FNumber, APEX values stand in: shutter 8 gives 2^-8 = 0.00390625
  // seconds, and aperture 4 gives 2^(4/2) = 4.
  t.Add(ifd0, t.SRational(0x9201, 8, 1)).Add(ifd0, t.Rational(0x9202, 4, 1));
  auto s = ScanExif(t);
  EXPECT_EQ(s->info().exposureTime, 0.00390625f);
  EXPECT_EQ(s->info().fNumber, 4.0f);

  // MaxApertureValue stands in like ApertureValue; the first fallback wins.
  Tiff max(false);
  const int dir = max.AddDirectory();
  // The max aperture value of 3 gives 2^1.5, and the aperture value of 4 that follows does not
  // replace it.
  max.Add(dir, max.Rational(0x9205, 3, 1)).Add(dir, max.Rational(0x9202, 4, 1));
  s = ScanExif(max);
  EXPECT_EQ(s->info().fNumber, static_cast<float>(std::exp(3 * std::log(2.0) * 0.5)));

  // A zero ExposureTime or FNumber leaves room for the fallback.
  Tiff zero(false);
  const int z = zero.AddDirectory();
  // An ExposureTime of 0/1 is treated as absent, so the shutter value of 1 gives 2^-1 = 0.5.
  zero.Add(z, zero.Rational(0x829A, 0, 1)).Add(z, zero.SRational(0x9201, 1, 1));
  EXPECT_EQ(ScanExif(zero)->info().exposureTime, 0.5f);
}

TEST(JpegExifReaderTags, TextFields) {
  const Tiff w(false);
  // make holds 31 characters, model 39, version 4, date 19.
  Tiff t(false);
  const int ifd0 = t.AddDirectory();
  // "02310" keeps "0231", and the date keeps 19 characters with the colons of its date part turned
  // into hyphens.
  t.Add(ifd0, w.Ascii(0x010F, std::string(40, 'M')))
      .Add(ifd0, w.Ascii(0x0110, std::string(50, 'm')))
      .Add(ifd0, w.Undefined(0x9000, Text("02310")))
      .Add(ifd0, w.Ascii(0x9003, "2010:05:17 12:30:45 extra"));
  auto s = ScanExif(t);
  EXPECT_EQ(std::string(s->info().make), std::string(31, 'M'));
  EXPECT_EQ(std::string(s->info().model), std::string(39, 'm'));
  EXPECT_STREQ(s->info().exifVersion, "0231");
  EXPECT_STREQ(s->info().dateTimeOriginal, "2010-05-17 12:30:45");

  // A later, shorter text zero-fills what the earlier one left.
  Tiff again(true);
  const int dir = again.AddDirectory();
  // Byte 10 lies past "AB" but inside the longer name, and it must read zero.
  again.Add(dir, again.Ascii(0x010F, "Longer maker name")).Add(dir, again.Ascii(0x010F, "AB"));
  s = ScanExif(again);
  EXPECT_STREQ(s->info().make, "AB");
  EXPECT_EQ(s->info().make[10], 0);
}

TEST(JpegExifReaderTags, UserComment) {
  struct Case {
    const char* name;
    Bytes value;
    const char* expected;
  };
  const Bytes ascii = Text("ASCII");
  // Each case follows a first user comment of "First". Cases that yield no text keep "First",
  // while "all spaces", with no code prefix, clears it to "". Trailing spaces are trimmed, and
  // "UNICODE" followed by a NUL stops at the NUL.
  const Case cases[] = {
      {"ASCII prefix", ascii + Bytes{0, 0, 0} + Text("Hello   "), "Hello"},
      {"ASCII, text starts inside the prefix", ascii + Text("  Hi"), "Hi"},
      {"ASCII, spaces only", ascii + Text("     "), "First"},
      {"ASCII, nothing after", ascii, "First"},
      {"other code", Text("UNICODE") + Bytes{0, 'H', 0}, "UNICODE"},
      {"no code", Text("Plain words  "), "Plain words"},
      {"all spaces", Text("    "), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tiff t(false);
    const int ifd0 = t.AddDirectory();
    t.Add(ifd0, t.Undefined(0x9286, ascii + Bytes{0, 0, 0} + Text("First")));
    t.Add(ifd0, t.Undefined(0x9286, c.value));
    EXPECT_STREQ(ScanExif(t)->info().comment, c.expected);
  }
}

TEST(JpegExifReaderTags, Thumbnail) {
  struct Case {
    const char* name;
    int32_t offset_delta;  // added to the blob's offset
    uint32_t length;
    bool recorded;
  };
  // A thumbnail is recorded only when its offset is non-zero and offset plus length fits inside
  // the block. -56 moves the offset to 0, and -57 wraps it to 0xFFFFFFFF.
  const Case cases[] = {
      {"ends exactly at the block's end", 0, uint32_t(kThumbnail.size()), true},
      {"shorter", 2, 4, true},
      {"one byte past the block", 1, uint32_t(kThumbnail.size()), false},
      {"length 0", 0, 0, false},
      {"offset 0", -56, 4, false},
      {"offset beyond int32", -57, 4, false},  // 0xFFFFFFFF
      {"length beyond int32", 0, 0xFFFFFFF0u, false},
  };
  for (bool big : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (big ? " MM" : " II"));
      Tiff t(big);
      const int ifd0 = t.AddDirectory();
      const int ifd1 = t.AddDirectory();
      t.SetNext(ifd0, ifd1);
      t.Add(ifd0, t.Short(0x9207, 1));
      t.AddBlob(kThumbnail);
      // Offset of the blob: the header, two directories of 1 and 2 entries with links.
      const uint32_t blob_at = 8 + (2 + 12 + 4) + (2 + 24 + 4);
      t.Add(ifd1, t.Long(0x0201, blob_at + c.offset_delta)).Add(ifd1, t.Long(0x0202, c.length));
      const auto s = ScanExif(t);
      EXPECT_EQ(s->scan.exifFound, 1);
      EXPECT_EQ(s->scan.thumbnailSize, c.recorded ? c.length : 0u);
      if (c.recorded) {
        // The recorded bytes are the blob's bytes from offset_delta on, so the pointer lies inside
        // the scanned buffer.
        EXPECT_EQ(Bytes(s->scan.thumbnail, s->scan.thumbnail + s->scan.thumbnailSize),
                  Bytes(kThumbnail.begin() + c.offset_delta,
                        kThumbnail.begin() + c.offset_delta + c.length));
      } else {
        // A rejected thumbnail leaves both the pointer and the size at their zeroed values.
        EXPECT_EQ(s->scan.thumbnail, nullptr);
      }
    }
  }
}

// ---- Faults the reader must not have ----------------------------------------------------------

// Each case puts the dangerous value last in the block, so that a read or write past the
// value runs off the end of the held section.
TEST(JpegExifReaderSafety, ValuesAreReadOnlyWithinThemselves) {
  // A RATIONAL without components has no bytes; eight would be read past the entry.
  Tiff rational(false);
  // OmitNext makes the entry's value field the last bytes of the block, so nothing follows it.
  const int r = rational.AddDirectory();
  rational.Add(r, Entry{0x9203, 5, 0, {}});
  rational.OmitNext(r);
  auto s = ScanExif(rational);
  EXPECT_EQ(s->scan.exifFound, 1);
  EXPECT_EQ(s->info().brightness, 0.0f);

  // A text without NUL at the block's end stops at its own length.
  Tiff make(true);
  const int m = make.AddDirectory();
  // Six characters with count 6 and no NUL go out of line and end the block; make holds exactly
  // "Camera".
  make.Add(m, Entry{0x010F, 2, 6, Text("Camera")});
  make.OmitNext(m);
  s = ScanExif(make);
  EXPECT_STREQ(s->info().make, "Camera");

  // Inline texts stop at their count too, not at the next entry's bytes.
  Tiff inline_text(false);
  const int i = inline_text.AddDirectory();
  // The inline field holds "XYZW" but count 2 keeps "XY", and the ISO entry's bytes follow right
  // after.
  inline_text.Add(i, Entry{0x0110, 2, 2, Text("XYZW")}).Add(i, inline_text.Short(0x8827, 64));
  EXPECT_STREQ(ScanExif(inline_text)->info().model, "XY");
}

TEST(JpegExifReaderSafety, ShortDateTimeIsHyphenatedOnlyWhereItHasBytes) {
  // Colons at index 4 and 7 become hyphens only when the value reaches that index; "201" and
  // "2010" have no colon to replace.
  const std::pair<std::string, const char*> cases[] = {
      {"2010", "2010"}, {"2010:0", "2010-0"}, {"2010:05:", "2010-05-"}, {"201", "201"}};
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value);
    Tiff t(false);
    const int ifd0 = t.AddDirectory();
    t.Add(ifd0, Entry{0x9003, 2, uint32_t(value.size()), Text(value)});
    t.OmitNext(ifd0);
    EXPECT_STREQ(ScanExif(t)->info().dateTimeOriginal, expected);
  }
}

TEST(JpegExifReaderSafety, LongUserCommentEndsAt199Bytes) {
  Tiff t(true);
  // 250 bytes with no ASCII code prefix; the 600-character comment section before the block is
  // replaced by the first 199 of them.
  t.Add(t.AddDirectory(), t.Undefined(0x9286, Text(std::string(250, 'u'))));
  const auto s = ScanBytes(Jpeg().Comment(std::string(600, 'c')).Exif(t).Scan());
  EXPECT_EQ(std::string(s->info().comment), std::string(199, 'u'));
}

TEST(JpegExifReaderSafety, DirectoryLinksBackEnd) {
  for (bool big : {false, true}) {
    // IFD0 names itself as its EXIF sub-directory and as its next directory; the EXIF
    // sub-directory links back to IFD0 and to itself.
    Tiff t(big);
    const int ifd0 = t.AddDirectory();
    const int exif = t.AddDirectory();
    t.Add(ifd0, t.Ascii(0x010F, "Loop"))
        .Add(ifd0, t.Link(0x8769, ifd0))
        .Add(ifd0, t.Link(0xA005, exif));
    t.SetNext(ifd0, ifd0);
    // ISO is reachable only through the 0xA005 link, so 320 shows the EXIF sub-directory was read
    // while every back link and self link was passed over.
    t.Add(exif, t.Link(0x8769, ifd0)).Add(exif, t.Short(0x8827, 320));
    t.SetNext(exif, exif);
    const auto s = ScanExif(t);
    EXPECT_EQ(s->scan.exifFound, 1);
    EXPECT_STREQ(s->info().make, "Loop");
    EXPECT_EQ(s->info().isoSpeed, 320);
  }
}

TEST(JpegExifReaderSafety, ManyLinkedDirectoriesStayBounded) {
  // A chain of 300 directories, each also linking to every later one would explode without a
  // bound; the walk takes a bounded number of them and the block still parses.
  Tiff t(false);
  std::vector<int> dirs;
  for (int i = 0; i < 300; ++i)
    dirs.push_back(t.AddDirectory());
  for (int i = 0; i + 1 < 300; ++i) {
    // Two tag links and the next link each reach dirs[i + 1], so the number of paths from dirs[0]
    // to the end triples with each step.
    t.Add(dirs[i], t.Link(0x8769, dirs[i + 1])).Add(dirs[i], t.Link(0xA005, dirs[i + 1]));
    t.SetNext(dirs[i], dirs[i + 1]);
  }
  // ISO sits in the first directory, which the walk reads before following any link.
  t.Add(dirs[0], t.Short(0x8827, 100));
  const auto s = ScanExif(t);
  EXPECT_EQ(s->scan.exifFound, 1);
  EXPECT_EQ(s->info().isoSpeed, 100);
}

// ---- Real camera files ----------------------------------------------------------------------

std::filesystem::path RealFiles() {
  // Resolved from this source file's location: its directory's parent, then tests/data/exif-real.
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "tests" / "data" /
         "exif-real";
}

// A missing or unreadable file yields an empty vector.
Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(JpegExifReaderRealFiles, EveryFileScansFromMemoryAndFromStream) {
  std::error_code ec;
  // Skips the whole test when the directory is absent, and names the path in the message.
  if (!std::filesystem::is_directory(RealFiles(), ec)) GTEST_SKIP() << RealFiles();
  int files = 0;
  for (const auto& item : std::filesystem::directory_iterator(RealFiles())) {
    const auto ext = item.path().extension();
    if (ext != ".jpg" && ext != ".jpeg") continue;
    SCOPED_TRACE(item.path().filename().string());
    ++files;
    const Bytes bytes = ReadFile(item.path());
    const auto memory = ScanBytes(bytes);
    // A recorded thumbnail must start with FF, read from inside the buffer that was scanned.
    if (memory->scan.thumbnailSize != 0) {
      EXPECT_EQ(memory->scan.thumbnail[0], 0xFF);  // a thumbnail lies inside the held block
    }
    ExifScan scan;
    std::memset(&scan, 0, sizeof scan);
    std::FILE* file = std::fopen(item.path().c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::FILE* sink = std::tmpfile();
    // The stream scan gets its own temporary output file, which is discarded.
    JpegExifReader reader(&scan, sink);
    // The FILE scan and the memory scan must agree on success, on the whole record and on
    // thumbnail size and exifFound.
    EXPECT_EQ(reader.ScanJpegFile(file), memory->ok);
    std::fclose(file);
    std::fclose(sink);
    EXPECT_EQ(std::memcmp(&scan.info, &memory->scan.info, sizeof(ExifInfo)), 0);
    EXPECT_EQ(scan.thumbnailSize, memory->scan.thumbnailSize);
    EXPECT_EQ(scan.exifFound, memory->scan.exifFound);
  }
  // Fewer than 41 JPEG files in the directory fails the test, so a partly copied data set is not
  // taken as a pass.
  EXPECT_GT(files, 40);
}

TEST(JpegExifReaderRealFiles, KnownValues) {
  struct Known {
    const char* file;
    const char* make;
    const char* model;
    int width, height, process;
    const char* date;
    int iso;
    uint32_t thumbnail;
  };
  // Read from the files' bytes with an independent walk of the markers and directories.
  const Known known[] = {
      {"Canon_40D.jpg", "Canon", "Canon EOS 40D", 100, 68, 0xC0, "2008-05-30 15:56:01", 100, 1378},
      {"Fujifilm_FinePix6900ZOOM.jpg", "FUJIFILM", "FinePix6900ZOOM", 100, 75, 0xC0,
       "2001-02-19 06:40:05", 100, 1428},
      {"tests_32-lens_data.jpeg", "NIKON CORPORATION", "NIKON D300", 200, 133, 0xC2,
       "2012-07-14 16:30:12", 200, 3538},
  };
  for (const Known& k : known) {
    SCOPED_TRACE(k.file);
    const Bytes bytes = ReadFile(RealFiles() / k.file);
    // GTEST_SKIP returns from the test, so one missing file skips the checks for every later entry
    // too.
    if (bytes.empty()) GTEST_SKIP() << "missing " << k.file;
    const auto s = ScanBytes(bytes);
    EXPECT_TRUE(s->ok);
    EXPECT_EQ(s->scan.exifFound, 1);
    EXPECT_STREQ(s->info().make, k.make);
    EXPECT_STREQ(s->info().model, k.model);
    EXPECT_EQ(s->info().width, k.width);
    EXPECT_EQ(s->info().height, k.height);
    EXPECT_EQ(s->info().process, k.process);
    EXPECT_EQ(s->info().isColor, 1);
    EXPECT_STREQ(s->info().dateTimeOriginal, k.date);
    EXPECT_EQ(s->info().isoSpeed, k.iso);
    EXPECT_EQ(s->info().orientation, 1);
    // ASSERT stops this test on a size mismatch, before the first two thumbnail bytes are read.
    ASSERT_EQ(s->scan.thumbnailSize, k.thumbnail);
    EXPECT_EQ(s->scan.thumbnail[0], 0xFF);
    EXPECT_EQ(s->scan.thumbnail[1], 0xD8);
  }
}

}  // namespace
}  // namespace qor
