// Where each operation's failure report says it comes from: source unit, line, name.
#pragma once

namespace qor {

// Each field ends up in the log line. unit is cut after its last backslash, line is printed with
// %u, and name is followed by "()".
struct ReportSite {
  const char* unit;
  unsigned line;
  const char* name;
};

// The same operation reporting from another line.
constexpr ReportSite at_line(const ReportSite& site, unsigned line) {
  // Only the line changes; unit and name stay the same. CallScope's finish_at and fail_with_at
  // report through this.
  return {site.unit, line, site.name};
}

// clang-format off
inline constexpr ReportSite kReportImageAlphaComp{"ImageIpp", 56, "ImageAlphaComp"};
// Each constant fixes the start of its operation's log line. kReportHSVToRGB, for example, gives
// "ImageIpp(417)_HSVToRGB()_" before the message.
inline constexpr ReportSite kReportImageAlphaCompEx{"ImageIpp", 115, "ImageAlphaCompEx"};
inline constexpr ReportSite kReportImageGeometry{"ImageIpp", 163, "ImageGeometry"};
inline constexpr ReportSite kReportImageWarpAffineQuad{"ImageIpp", 201, "ImageWarpAffineQuad"};
inline constexpr ReportSite kReportImageWarpAffineQuadEx{"ImageIpp", 238, "ImageWarpAffineQuadEx"};
inline constexpr ReportSite kReportMakeBorder{"ImageIpp", 309, "MakeBorder"};
inline constexpr ReportSite kReportRGBToHLS{"ImageIpp", 336, "RGBToHLS"};
inline constexpr ReportSite kReportHLSToRGB{"ImageIpp", 363, "HLSToRGB"};
inline constexpr ReportSite kReportRGBToHSV{"ImageIpp", 390, "RGBToHSV"};
inline constexpr ReportSite kReportHSVToRGB{"ImageIpp", 417, "HSVToRGB"};
inline constexpr ReportSite kReportYUV420ToRGB{"ImageIpp", 448, "YUV420ToRGB"};
inline constexpr ReportSite kReportYUV420ToARGB{"ImageIpp", 482, "YUV420ToARGB"};
inline constexpr ReportSite kReportRGBToYUV420{"ImageIpp", 535, "RGBToYUV420"};
inline constexpr ReportSite kReportRGBToYUV420Ex{"ImageIpp", 567, "RGBToYUV420Ex"};
inline constexpr ReportSite kReportRGBToGray{"ImageIpp", 613, "RGBToGray"};
inline constexpr ReportSite kReportRGB32ToGrayEx{"ImageIpp", 634, "RGB32ToGrayEx"};
inline constexpr ReportSite kReportGammaCorrect{"ImageIpp", 666, "GammaCorrect"};
// The CallScope test builds a scope from this site. Since every status there succeeds, nothing is
// written from it.
inline constexpr ReportSite kReportBlurImage{"ImageIpp", 865, "BlurImage"};
inline constexpr ReportSite kReportBlurImageEx{"ImageIpp", 911, "BlurImageEx"};
inline constexpr ReportSite kReportFilterBox{"ImageIpp", 954, "FilterBox"};
inline constexpr ReportSite kReportFilterMedian{"ImageIpp", 998, "FilterMedian"};
inline constexpr ReportSite kReportFilterMediaHorz{"ImageIpp", 1045, "FilterMediaHorz"};
inline constexpr ReportSite kReportFilterMediaVert{"ImageIpp", 1092, "FilterMediaVert"};
inline constexpr ReportSite kReportFilterMediaCross{"ImageIpp", 1139, "FilterMediaCross"};
inline constexpr ReportSite kReportFilterGauss{"ImageIpp", 1186, "FilterGauss"};
inline constexpr ReportSite kReportFilterSharpen{"ImageIpp", 1265, "FilterSharpen"};
inline constexpr ReportSite kReportDilateImageOne{"ImageIpp", 1291, "DilateImageOne"};
inline constexpr ReportSite kReportMakeImageFrame{"ImageIpp", 1459, "MakeImageFrame"};
inline constexpr ReportSite kReportErodeImageOne{"ImageIpp", 1550, "ErodeImageOne"};
// The 1687 line is reached through at_line inside the scope. The test expects
// "ImageIpp(1687)_MorphImage()_" for it.
inline constexpr ReportSite kReportMorphImage{"ImageIpp", 1660, "MorphImage"};  // also 1687
inline constexpr ReportSite kReportWhiteBalanceEx{"ImageIpp", 1736, "WhiteBalanceEx"};
// The QorIpp sites write "QorIpp" as their unit. A unit given as a backslash path ending in QorIpp
// prints the same name.
inline constexpr ReportSite kReportResizeLetterBox{"QorIpp", 269, "ResizeLetterBox"};  // also 283
// The constant holds only the first line; the other lines named beside it come from at_line calls
// on this site.
inline constexpr ReportSite kReportIppResizeEx{"QorIpp", 301, "ippResizeEx"};  // also 327, 333, 334
// As with every site, the name is written exactly as given here, with "()" appended.
inline constexpr ReportSite kReportIppCropRect{"QorIpp", 386, "ippCropRect"};
// clang-format on

}  // namespace qor
