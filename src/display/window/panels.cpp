// The inspector's panels: pages, planes, palette, registers, timeline and frame, each drawn from
// what the host side reads of the model at this moment.
#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "display/window/inspector.h"
#include "host/host.h"
#include "host/inspect/inspect.h"

namespace sdlwindow {

namespace {

constexpr int kMaxRows = 480;
constexpr ImU32 kShownColour = IM_COL32(60, 220, 60, 255);
constexpr ImU32 kDrawingColour = IM_COL32(255, 150, 40, 255);

// Sized for the tallest page PagesPanel will ask for: it cuts its row count to kMaxRows before
// ReadPage, so raising one means raising the other.
constexpr size_t kImagePixels = size_t(kPageWidth) * kMaxRows;  // a page; a plane is smaller
// ReadPlane gets this buffer without its length, so a whole plane has to fit as well.
static_assert(kImagePixels >= size_t(kPlaneRowBytes) * kPlaneRows);
// Scratch space shared by the pages and planes panels: each image is read into it and turned into
// colours at once, before the next one overwrites it.
uint8_t gnaIndices[kImagePixels];     // a page or a plane, colour indices
// One buffer per image of a panel, by page or plane number, so that images of the same panel do
// not overwrite each other. The pages use the first two, the planes all four.
uint32_t gnaRgb[4][kImagePixels];     // what goes up into the images
uint32_t gnaDac[256];
TRegisterRow gaRegisters[kRegisterRows];
TEvent gaEvents[kEventRing];

// Looks colours up in gnaDac, so DacColours must have filled that first. A byte index cannot run
// past its 256 entries.
void ToRgb(const uint8_t* indices, size_t n, uint32_t* pOut) {
  for (size_t i = 0; i < n; ++i) pOut[i] = gnaDac[indices[i]];
}

// ImGui's text calls take colours as floats, its draw lists as packed integers; the constants
// above are packed.
ImVec4 Colour(ImU32 c) { return ImGui::ColorConvertU32ToFloat4(c); }

// A frame just outside an image, in the colour of what the page is doing.
void Frame(const SDL_Rect& r, ImU32 colour, float inset) {
  // A positive inset moves the edges outward: an image at x = 100, 320 wide, with an inset of 2
  // gets a frame from 98 to 422.
  ImGui::GetWindowDrawList()->AddRect(ImVec2(float(r.x) - inset, float(r.y) - inset),
                                      ImVec2(float(r.x + r.w) + inset, float(r.y + r.h) + inset), colour, 0.0f, 0, 2.0f);
}

}  // namespace

void PagesPanel() {
  const TPictureSummary summary = SummariseRegisters();
  if (!summary.bGraphics) {
    ImGui::TextWrapped("Text mode: video memory holds characters, not pages of pixels.");
    return;
  }
  // The second page starts right where the first ends. With 80-byte rows, 400 rows make 32000
  // bytes, so two pages take 64000 of a plane's 65536; 480 rows make 38400, two would need 76800,
  // and one page is offered. Even the tallest page's size fits the 16-bit offset.
  const TPageMarks marks = PageMarks();
  const int rows = std::min(summary.nRows, kMaxRows);
  const uint32_t pageBytes = uint32_t(kPlaneRowBytes) * uint32_t(rows);
  const uint16_t pages[2] = {0, uint16_t(pageBytes)};
  const int count = 2 * pageBytes <= kPlaneSize ? 2 : 1;
  ImGui::TextColored(Colour(kShownColour), "shown");
  ImGui::SameLine();
  ImGui::Text("(CRTC start %u)", unsigned(marks.wShown));
  ImGui::SameLine();
  ImGui::TextColored(Colour(kDrawingColour), "  drawing");
  ImGui::SameLine();
  ImGui::Text("(the drawing page, at %u)", unsigned(marks.wDrawing));
  if (!summary.bUnchained256) ImGui::TextDisabled("Chain-4 is on: the pages are read as Mode X would show them.");
  // Read once before the loop, so both pages are converted with the same colours.
  DacColours(gnaDac);
  ImGui::Dummy(ImVec2(1.0f, 4.0f));
  for (int i = 0; i < count; ++i) {
    if (i > 0) ImGui::SameLine(0.0f, 16.0f);
    ImGui::BeginGroup();
    // Exact matches only: a start address inside a page marks neither, and the note at the end of
    // the panel reports it.
    const bool shown = marks.wShown == pages[i], drawing = marks.wDrawing == pages[i];
    ImGui::Text("page at %u%s%s", unsigned(pages[i]), shown ? ", shown" : "", drawing ? ", drawing" : "");
    ReadPage(pages[i], rows, gnaIndices);
    ToRgb(gnaIndices, size_t(kPageWidth) * rows, gnaRgb[i]);
    // Three pixels above and to the left keep the frame, which reaches two pixels outside the
    // image, off the text and the panel's edge.
    ImGui::Dummy(ImVec2(1.0f, 3.0f));
    ImGui::Indent(3.0f);
    // Pages take texture slots 0 and 1; PlanesPanel starts at 2.
    const SDL_Rect rect = PlaceImage(i, gnaRgb[i], kPageWidth, rows);
    ImGui::Unindent(3.0f);
    if (shown) Frame(rect, kShownColour, 2.0f);
    // On a page both shown and drawn to, this frame goes inside the green one instead of on top of
    // it, so the two can be told apart.
    if (drawing) Frame(rect, kDrawingColour, shown ? 0.0f : 2.0f);
    ImGui::EndGroup();
  }
  if (marks.wShown == marks.wDrawing) {
    ImGui::TextDisabled("The program has swapped its page offsets; the display follows at the next retrace.");
  }
  // With a single page pages[1] is not on screen, so it is not compared and any start but 0 gets
  // the note. With two 400-row pages a start of 16000 gets it, 0 and 32000 do not.
  if (marks.wShown != pages[0] && (count < 2 || marks.wShown != pages[1])) {
    ImGui::Text("The display starts at %u, between the pages.", unsigned(marks.wShown));
  }
}

// Does not look at the video mode, unlike PagesPanel: the planes are read as raw bytes in text
// mode too. In Mode X, pixel 5 of a row is byte 1 of plane 1.
void PlanesPanel() {
  ImGui::TextWrapped("The four planes as they lie in memory, 80 bytes a row: in Mode X pixel x of a row is "
                     "in plane x & 3 at byte x >> 2, so each plane holds every fourth column.");
  DacColours(gnaDac);
  for (int plane = 0; plane < 4; ++plane) {
    if (plane > 0) ImGui::SameLine(0.0f, 12.0f);
    ImGui::BeginGroup();
    ImGui::Text("plane %d", plane);
    ReadPlane(plane, gnaIndices);
    ToRgb(gnaIndices, size_t(kPlaneRowBytes) * kPlaneRows, gnaRgb[plane]);
    // Slots 2 to 5, after the two pages, which uses up kImageSlots; another image needs a larger
    // count.
    PlaceImage(2 + plane, gnaRgb[plane], kPlaneRowBytes, kPlaneRows);
    ImGui::EndGroup();
  }
  ImGui::TextDisabled("Rows 0-399: the page at 0; rows 400-799: the page at 32000.");
}

void PalettePanel() {
  constexpr float kCell = 24.0f;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // Draw-list shapes take no room in the layout and know nothing of the mouse; this invisible item
  // reserves the 384 x 384 grid and gives the hover test.
  ImGui::InvisibleButton("palette", ImVec2(16 * kCell, 16 * kCell));
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  int hover = -1;
  if (hovered) {
    // The mouse 50 pixels right and 30 down is in column 2, row 1: entry 18. The range check keeps
    // a position on the far edge from giving a 17th column or row.
    const int cx = int((mouse.x - origin.x) / kCell), cy = int((mouse.y - origin.y) / kCell);
    if (cx >= 0 && cx < 16 && cy >= 0 && cy < 16) hover = cy * 16 + cx;
  }
  for (int i = 0; i < 256; ++i) {
    const TDacEntry e = DacEntry(i);
    const ImVec2 a(origin.x + float(i % 16) * kCell, origin.y + float(i / 16) * kCell);
    // One pixel short of the cell, which leaves a gap between neighbours.
    const ImVec2 b(a.x + kCell - 1.0f, a.y + kCell - 1.0f);
    // Filled before the marks below, since a draw list paints in the order of its calls. DAC
    // levels have 6 bits and are widened for the 8-bit channels.
    draw->AddRectFilled(a, b, IM_COL32(WidenLevel(e.r), WidenLevel(e.g), WidenLevel(e.b), 255));
    switch (PaletteUse(i)) {
      case EPaletteUse::Ramp:
        draw->AddTriangleFilled(a, ImVec2(a.x + 8, a.y), ImVec2(a.x, a.y + 8), IM_COL32(255, 255, 255, 255));
        break;
      case EPaletteUse::RampCopy:
        draw->AddTriangle(a, ImVec2(a.x + 8, a.y), ImVec2(a.x, a.y + 8), IM_COL32(255, 255, 255, 255));
        break;
      case EPaletteUse::Background:
        draw->AddRect(a, b, IM_COL32(0, 255, 255, 255), 0.0f, 0, 3.0f);
        break;
      case EPaletteUse::BackgroundCopy:
        draw->AddRect(a, b, IM_COL32(0, 255, 255, 255), 0.0f, 0, 1.0f);
        break;
      case EPaletteUse::Free: break;
    }
    if (i == hover) draw->AddRect(ImVec2(a.x - 1, a.y - 1), ImVec2(b.x + 1, b.y + 1), IM_COL32(255, 255, 255, 255), 0.0f, 0, 2.0f);
  }
  if (hover >= 0) {
    const TDacEntry e = DacEntry(hover);
    ImGui::BeginTooltip();
    ImGui::Text("entry %d (%02Xh)", hover, hover);
    ImGui::Text("r %d  g %d  b %d  (6-bit)", e.r, e.g, e.b);
    ImGui::Text("%s", PaletteUseName(PaletteUse(hover)));
    ImGui::EndTooltip();
  }
  ImGui::TextDisabled("filled corner: shading ramp; hollow corner: its copy for the picture merge;");
  ImGui::TextDisabled("thick cyan frame: background; thin: its copy. Hover an entry for its levels.");
}

void RegistersPanel() {
  // The same fields serve both kinds of mode: nWidth and nRows count pixels in graphics,
  // characters in text.
  const TPictureSummary s = SummariseRegisters();
  ImGui::Text("%s", s.szMode);
  if (s.bGraphics) {
    ImGui::Text("%d x %d pixels, each row %d scan line%s", s.nWidth, s.nRows, s.nScanLinesPerRow,
                s.nScanLinesPerRow == 1 ? "" : "s");
  } else {
    ImGui::Text("%d x %d characters, each row %d scan lines", s.nWidth, s.nRows, s.nScanLinesPerRow);
  }
  ImGui::Text("%d of %d scan lines shown, %.3f Hz (dot clock %.3f MHz)", s.nDisplayLines, s.nLinesPerFrame,
              s.rRefreshHz, s.rDotClockHz / 1e6);
  ImGui::Text("start address %u (%04Xh), row pitch %d", unsigned(s.wStart), unsigned(s.wStart), s.nRowBytes);
  ImGui::Text("Map Mask %Xh, reads from plane %d, chain-4 %s", unsigned(s.nMapMask), s.nReadMap, s.bChain4 ? "on" : "off");
  // Refills the shared array on each draw; only the first n rows are valid.
  const int n = DescribeRegisters(gaRegisters);
  // ImGui wants EndTable only after a BeginTable that returned true, so a table out of view leaves
  // here.
  if (!ImGui::BeginTable("registers", 4, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV)) return;
  ImGui::TableSetupColumn("register", ImGuiTableColumnFlags_WidthFixed, 290.0f);
  ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthFixed, 40.0f);
  ImGui::TableSetupColumn("meaning", ImGuiTableColumnFlags_WidthStretch);
  // A one-pixel column with no heading, left empty in each row; the 4 given to BeginTable counts
  // it.
  ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 1.0f);
  ImGui::TableHeadersRow();
  for (int i = 0; i < n; ++i) {
    const TRegisterRow& row = gaRegisters[i];
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    // Misc rows go without a unit and an index.
    if (row.eUnit == EUnit::Misc) {
      ImGui::Text("%s", row.szName);
    } else {
      ImGui::Text("%-9s %02Xh %s", UnitName(row.eUnit), row.nIndex, row.szName);
    }
    ImGui::TableNextColumn();
    ImGui::Text("%02Xh", row.nValue);
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(row.szMeaning);
    ImGui::TableNextColumn();
  }
  ImGui::EndTable();
}

void TimelinePanel() {
  constexpr int64_t kSpanNs = 2000000000;
  constexpr float kLane = 26.0f, kLabel = 70.0f;
  const int64_t now = NowNs();
  const size_t n = RecentEvents(now, kSpanNs, gaEvents, kEventRing);
  // At least 100 pixels, so that a narrow window cannot give the lanes a zero or negative width.
  const float width = std::max(100.0f, ImGui::GetContentRegionAvail().x - kLabel - 8.0f);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // Reserves five lanes and the axis below them, as the drawing itself does not move ImGui's
  // cursor.
  ImGui::Dummy(ImVec2(kLabel + width, 5 * kLane + 20.0f));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // Colours, counts and lanes are all indexed by the value of EEvent, in the order of the summary
  // line below. A new kind needs a colour, a count and a lane, or it would index past these
  // arrays.
  static const ImU32 kColours[5] = {IM_COL32(150, 150, 150, 255), IM_COL32(60, 220, 60, 255),
                                    IM_COL32(230, 80, 230, 255), IM_COL32(240, 220, 60, 255),
                                    IM_COL32(80, 200, 255, 255)};
  int counts[5] = {};
  // Time to window x: now - 2 s falls at the lane's left end, now - 0.5 s at three quarters, now
  // at the right end. The subtraction is done in 64-bit integers, because a float could not hold
  // nanosecond times closely enough.
  const auto X = [&](int64_t t) { return origin.x + kLabel + float(double(t - (now - kSpanNs)) / double(kSpanNs)) * width; };
  for (int lane = 0; lane < 5; ++lane) {
    const float y = origin.y + float(lane) * kLane;
    draw->AddText(ImVec2(origin.x, y + 5.0f), kColours[lane], EventName(EEvent(lane)));
    draw->AddRectFilled(ImVec2(origin.x + kLabel, y + 2.0f), ImVec2(origin.x + kLabel + width, y + kLane - 2.0f),
                        IM_COL32(30, 30, 40, 255));
  }
  for (size_t i = 0; i < n; ++i) {
    const TEvent& e = gaEvents[i];
    const int lane = int(e.eKind);
    ++counts[lane];
    const float y = origin.y + float(lane) * kLane;
    const float x = X(e.tNs);
    if (e.eKind == EEvent::Delay) {
      // A delay's value is its length in milliseconds: 100 ms on a lane 600 wide is a bar of 30
      // pixels. One that runs past now is cut at the lane's end, and a very short one still gets a
      // pixel.
      const float end = std::min(X(e.tNs + int64_t(e.nValue) * 1000000), origin.x + kLabel + width);
      draw->AddRectFilled(ImVec2(x, y + 6.0f), ImVec2(std::max(end, x + 1.0f), y + kLane - 6.0f), kColours[lane]);
    } else {
      draw->AddLine(ImVec2(x, y + 3.0f), ImVec2(x, y + kLane - 3.0f), kColours[lane], 1.0f);
    }
  }
  const float axis = origin.y + 5 * kLane + 2.0f;
  draw->AddText(ImVec2(origin.x + kLabel, axis), IM_COL32(180, 180, 180, 255), "-2 s");
  draw->AddText(ImVec2(origin.x + kLabel + width / 2 - 12.0f, axis), IM_COL32(180, 180, 180, 255), "-1 s");
  draw->AddText(ImVec2(origin.x + kLabel + width - 28.0f, axis), IM_COL32(180, 180, 180, 255), "now");
  ImGui::Text("last 2 s: %d retraces, %d flips, %d DAC changes, %d delays, %d keys", counts[0], counts[1], counts[2],
              counts[3], counts[4]);
  // n is unsigned, so it is tested first: n - 1 would wrap round on an empty list.
  if (n > 0 && gaEvents[n - 1].eKind == EEvent::Flip) ImGui::Text("last flip to start %d", gaEvents[n - 1].nValue);
}

void FramePanel() {
  const TFrameReport r = FrameReport();
  ImGui::Text("faces in the object  %d", r.nFaces);
  ImGui::Text("visible (level > 1)  %d", r.nVisible);
  ImGui::Text("sorted and drawn     %d", r.nDrawn);
  ImGui::Text("frames timed         %llu", static_cast<unsigned long long>(r.nFrames));
  ImGui::Separator();
  ImGui::Text("host time of the last frame's stages");
  int64_t total = 0;
  // Summed before any bar is drawn, since each bar is its stage's share of the total: 200 us of
  // 800 fills a quarter.
  for (int i = 0; i < kFrameStages; ++i) total += r.naStageNs[i];
  for (int i = 0; i < kFrameStages; ++i) {
    char label[48];
    std::snprintf(label, sizeof label, "%.1f us", double(r.naStageNs[i]) / 1e3);
    ImGui::Text("%-17s", StageName(i));
    // A fixed offset lines the bars up whatever the length of the stage's name.
    ImGui::SameLine(150.0f);
    // A total of 0, with no stage timed, gives empty bars instead of a division by zero.
    ImGui::ProgressBar(total > 0 ? float(double(r.naStageNs[i]) / double(total)) : 0.0f, ImVec2(360.0f, 0.0f), label);
  }
  ImGui::Text("total %.1f us (the flip waits for two retraces)", double(total) / 1e3);
}

}  // namespace sdlwindow
