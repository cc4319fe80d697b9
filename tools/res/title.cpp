// A title from lines of text: set in a font with FreeType, to be placed like any other picture.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <memory>

#include "res/res.h"

namespace {

// The code points of UTF-8 text; false on bytes that are not UTF-8 (overlong forms, surrogates
// and values past U+10FFFF included).
bool DecodeUtf8(const std::string& text, std::vector<uint32_t>* pCodes) {
  for (size_t i = 0; i < text.size();) {
    const uint8_t lead = uint8_t(text[i]);
    const int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + size_t(extra) >= text.size()) return false;
    uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const uint8_t next = uint8_t(text[i + size_t(k)]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (code < kLeast[extra] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return false;
    pCodes->push_back(code);
    i += size_t(extra) + 1;
  }
  return true;
}

struct TFreeType {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~TFreeType() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

struct TLine {
  std::vector<uint32_t> glyphs;  // glyph indices
  long inkLeft = 0, width = 0;   // where the ink begins from the pen's start, and its width, in pixels
};

// The lines' glyphs and widths at the face's current size.
std::vector<TLine> Measure(FT_Face face, const std::vector<std::vector<uint32_t>>& codes, TTitleReport* pReport) {
  std::vector<TLine> lines;
  for (const auto& line : codes) {
    TLine out;
    FT_UInt previous = 0;
    long pen = 0, inkLeft = LONG_MAX, inkRight = LONG_MIN;
    for (uint32_t code : line) {
      const FT_UInt glyph = FT_Get_Char_Index(face, code);
      if (glyph == 0 && std::find(pReport->missing.begin(), pReport->missing.end(), code) == pReport->missing.end())
        pReport->missing.push_back(code);
      FT_Vector kerning = {0, 0};
      if (previous && glyph && FT_HAS_KERNING(face)) FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &kerning);
      if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) != 0) continue;
      pen += kerning.x >> 6;
      // Lines are centred by their ink, not their advances: a line's side bearings differ.
      const FT_Glyph_Metrics& metrics = face->glyph->metrics;
      if (metrics.width > 0) {
        inkLeft = std::min(inkLeft, pen + (metrics.horiBearingX >> 6));
        inkRight = std::max(inkRight, pen + ((metrics.horiBearingX + metrics.width + 63) >> 6));
      }
      pen += face->glyph->advance.x >> 6;
      out.glyphs.push_back(glyph);
      previous = glyph;
    }
    if (inkRight > inkLeft) out.inkLeft = inkLeft, out.width = inkRight - inkLeft;
    lines.push_back(std::move(out));
  }
  return lines;
}

long LineHeight(FT_Face face) { return std::max<long>(1, face->size->metrics.height >> 6); }

}  // namespace

bool FindTitleFont(std::string* pPath, std::string* pError) {
  if (!FcInit()) {
    *pError = "fontconfig could not be started";
    return false;
  }
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:bold"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  FcChar8* family = nullptr;
  FcChar8* file = nullptr;
  // fontconfig offers some other font when DejaVu is missing: only DejaVu itself will do.
  const bool found = match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
                     FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
                     std::string(reinterpret_cast<const char*>(family)).rfind("DejaVu", 0) == 0;
  if (found) *pPath = reinterpret_cast<const char*>(file);
  if (match) FcPatternDestroy(match);
  FcFini();  // the tool asks once: fontconfig's caches go with it
  if (!found) *pError = "the DejaVu fonts are not installed (Debian's fonts-dejavu-core); give one with --font=FILE";
  return found;
}

bool RenderTitle(const std::vector<std::string>& lines, const std::string& fontPath, int size, TRgbaImage* pImage,
                 TTitleReport* pReport, std::string* pError) {
  *pReport = TTitleReport{};
  std::vector<std::vector<uint32_t>> codes(lines.size());
  bool any = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!DecodeUtf8(lines[i], &codes[i])) {
      *pError = "line " + std::to_string(i + 1) + " is not UTF-8 text";
      return false;
    }
    any = any || std::any_of(codes[i].begin(), codes[i].end(), [](uint32_t c) { return c > ' '; });
  }
  if (!any) {
    *pError = "the title has no text to draw";
    return false;
  }
  TFreeType ft;
  if (FT_Init_FreeType(&ft.library) != 0) {
    *pError = "FreeType could not be started";
    return false;
  }
  if (FT_New_Face(ft.library, fontPath.c_str(), 0, &ft.face) != 0) {
    *pError = fontPath + ": not a font FreeType can read";
    return false;
  }
  if (!FT_IS_SCALABLE(ft.face) && ft.face->num_fixed_sizes > 0) {
    // A bitmap font (Terminus, say) has its sizes: the nearest to the one asked for.
    int best = 0;
    const int want = size ? size : kTitleDefaultSize;
    for (int i = 1; i < ft.face->num_fixed_sizes; ++i)
      if (std::abs(ft.face->available_sizes[i].height - want) < std::abs(ft.face->available_sizes[best].height - want))
        best = i;
    FT_Select_Size(ft.face, best);
    size = ft.face->available_sizes[best].height;
  } else if (size) {
    FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(size));
  } else {
    // The largest size up to the default at which the lines fit the band at 4:3: lines times
    // the line height within its 239 rows, the widest line within 320 page pixels, 533 of its own.
    for (size = kTitleDefaultSize; size > 4; --size) {
      FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(size));
      TTitleReport scratch;
      long widest = 0;
      for (const TLine& line : Measure(ft.face, codes, &scratch)) widest = std::max(widest, line.width);
      if (LineHeight(ft.face) * long(lines.size()) <= kBandBottom + 1 - kBandTop && widest * 3 <= kPageWidth * 5) break;
    }
  }
  pReport->nSize = size;
  const std::vector<TLine> measured = Measure(ft.face, codes, pReport);
  const long lineHeight = LineHeight(ft.face), ascender = ft.face->size->metrics.ascender >> 6;
  long widest = 1;
  for (const TLine& line : measured) widest = std::max(widest, line.width);
  pImage->width = int(widest);
  pImage->height = int(lineHeight * long(lines.size()));
  pImage->rgba.assign(4 * size_t(pImage->width) * size_t(pImage->height), 0);
  for (size_t i = 0; i < pImage->rgba.size(); i += 4) pImage->rgba[i] = pImage->rgba[i + 1] = pImage->rgba[i + 2] = 255;

  for (size_t l = 0; l < measured.size(); ++l) {
    long penX = (widest - measured[l].width) / 2 - measured[l].inkLeft;
    const long baseline = long(l) * lineHeight + ascender;
    FT_UInt previous = 0;
    for (FT_UInt glyph : measured[l].glyphs) {
      FT_Vector kerning = {0, 0};
      if (previous && glyph && FT_HAS_KERNING(ft.face)) FT_Get_Kerning(ft.face, previous, glyph, FT_KERNING_DEFAULT, &kerning);
      penX += kerning.x >> 6;
      previous = glyph;
      if (FT_Load_Glyph(ft.face, glyph, FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot slot = ft.face->glyph;
      const FT_Bitmap& bitmap = slot->bitmap;
      const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
      for (unsigned y = 0; y < bitmap.rows; ++y)
        for (unsigned x = 0; x < bitmap.width; ++x) {
          const long px = penX + slot->bitmap_left + long(x), py = baseline - slot->bitmap_top + long(y);
          if (px < 0 || py < 0 || px >= pImage->width || py >= pImage->height) continue;
          const uint8_t* row = bitmap.buffer + long(y) * bitmap.pitch;
          const uint8_t coverage = mono ? ((row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0) : row[x];
          uint8_t& alpha = pImage->rgba[4 * (size_t(py) * size_t(pImage->width) + size_t(px)) + 3];
          alpha = std::max(alpha, coverage);
        }
      penX += slot->advance.x >> 6;
    }
  }
  return true;
}
