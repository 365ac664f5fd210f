// Edits of an EXIF block (a TIFF block: byte order, 42, directories of 12-byte entries) kept with
// an image object, for a file written from changed pixels. Every offset is checked against the
// block before it is followed; a block that does not parse is left as it is.
#pragma once

#include <cstdint>
#include <vector>

namespace zq {

// Sets the orientation field (tag 0x0112) of the picture's directory (IFD0); false when the block
// does not parse or has no such field of type SHORT.
bool exif_set_orientation(std::vector<uint8_t>& exif, int orientation);
// Unlinks the thumbnail's directory (IFD1) and cuts its bytes and the thumbnail's off the block
// when they lie after everything the picture's directories refer to. False when the block does
// not parse; true (nothing changed) when it has no thumbnail.
bool exif_drop_thumbnail(std::vector<uint8_t>& exif);

}  // namespace zq
