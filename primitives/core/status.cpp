// Status text table, in ascending code order; a code it lacks maps to the -216 row.
#include "primitives/core/status.h"

#include <iterator>

namespace {
// One table entry pairing a status code with its text. kStatusRows is a constexpr array of these,
// so the order check below can run at compile time.
struct StatusRow {
  IppStatus code;
  // Each text starts with the code's own name and a colon, then the message, so one string gives a
  // caller both the name and its meaning.
  const char* text;
};

// clang-format off
constexpr StatusRow kStatusRows[] = {
  {ippStsBorderErr, "ippStsBorderErr: Illegal value for border type."},
  {ippStsUnknownStatusCodeErr, "ippStsUnknownStatusCodeErr: Unknown status code."},
  {ippStsQuadErr, "ippStsQuadErr: The quadrangle is nonconvex or degenerates into triangle, line, or point"},
  {ippStsRectErr, "ippStsRectErr: Size of the rectangle region is less than, or equal to 1."},
  {ippStsCoeffErr, "ippStsCoeffErr: Incorrect values for transformation coefficients."},
  {ippStsNumChannelsErr, "ippStsNumChannelsErr: Number of channels is incorrect, or not supported."},
  {ippStsAlphaTypeErr, "ippStsAlphaTypeErr: Illegal type of image compositing operation."},
  {ippStsStrideErr, "ippStsStrideErr: Stride value is less than the length of the row."},
  {ippStsAnchorErr, "ippStsAnchorErr: Anchor point is outside the mask."},
  {ippStsMaskSizeErr, "ippStsMaskSizeErr: Invalid mask size."},
  {ippStsResizeFactorErr, "ippStsResizeFactorErr: Resize factor(s) is less than, or equal to zero."},
  {ippStsInterpolationErr, "ippStsInterpolationErr: Invalid interpolation mode."},
  {ippStsMirrorFlipErr, "ippStsMirrorFlipErr: Invalid flip mode."},
  {ippStsStepErr, "ippStsStepErr: Step value is not valid."},
  {ippStsOutOfRangeErr, "ippStsOutOfRangeErr: Argument is out of range, or point is outside the image."},
  {ippStsMemAllocErr, "ippStsMemAllocErr: Memory allocated for the operation is not enough."},
  {ippStsNullPtrErr, "ippStsNullPtrErr: Null pointer error."},
  {ippStsSizeErr, "ippStsSizeErr: Incorrect value for data size."},
  {ippStsErr, "ippStsErr: Unknown/unspecified error, -2."},
  {ippStsNoErr, "ippStsNoErr: No errors."},
  {ippStsNoOperation, "ippStsNoOperation: No operation has been executed."},
  {ippStsAffineQuadChanged, "ippStsAffineQuadChanged: The fourth vertex of the destination quadrangle is not the one given; the first three define the transform."},
  {ippStsWrongIntersectROI, "ippStsWrongIntersectROI: ROI has no intersection with the source or destination ROI. No operation."},
  {ippStsWrongIntersectQuad, "ippStsWrongIntersectQuad: Quadrangle has no intersection with the source or destination ROI. No operation."},
  {ippStsDoubleSize, "ippStsDoubleSize: Width or height of image is odd."},
  {ippStsNoAntialiasing, "ippStsNoAntialiasing: The mode does not support antialiasing."},
};
// clang-format on

constexpr bool rows_ascend() {
  // Each neighbouring pair must rise strictly, so a code listed twice fails the build as well as
  // one out of order. A duplicate would otherwise leave its second text unreachable by find_text,
  // which stops at the first match.
  for (std::size_t i = 1; i < std::size(kStatusRows); ++i)
    if (kStatusRows[i - 1].code >= kStatusRows[i].code) return false;
  return true;
}
static_assert(rows_ascend(), "the status table is kept in ascending code order");

// Scans the rows in table order and returns the first text whose code matches, or nullptr when no
// row carries the code. The scan gives the same result whatever the order of the table.
const char* find_text(IppStatus code) {
  for (const StatusRow& row : kStatusRows)
    if (row.code == code) return row.text;
  return nullptr;
}
}  // namespace

// Exported with C linkage. The result is never null: a code missing from the table falls back to
// the unknown-status row, which is itself in the table.
extern "C" const char* ippStatusToText(IppStatus status) {
  if (const char* text = find_text(status)) return text;
  return find_text(ippStsUnknownStatusCodeErr);
}
