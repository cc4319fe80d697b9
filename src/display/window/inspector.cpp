// The inspector's frame: its ImGui context and renderer, the window growing beside the picture,
// the images laid pixel for pixel over the panels, and the header with the model's state.
#include "display/window/inspector.h"

#include <backends/imgui_impl_sdl.h>
#include <backends/imgui_impl_sdlrenderer.h>
#include <imgui.h>

#include <algorithm>

#include "display/window/window.h"
#include "host/host.h"
#include "host/inspect/inspect.h"

namespace sdlwindow {

namespace {

constexpr int kPanelWidth = 690;    // window pixels: two pages side by side and the margins
constexpr int kPanelHeight = 620;   // the pages, the tabs and the header

bool gbOpen;
bool gbStale = true;
int gnGrownWidth, gnGrownHeight;   // what opening added to the window, taken off at the close
bool gbMovedToGrow;                // opening moved the window to fit it on the screen, from
int gnStoodX, gnStoodY;            // where it stood, where closing puts it back
ImGuiContext* gpImGui;
SDL_Renderer* gpBound;             // the renderer the ImGui back end and the images belong to
SDL_Renderer* gpSoftware;          // draws into the window's buffer, when there is no GPU renderer
SDL_Surface* gpSoftwareSurface;
float grScale = 1.0f;              // output pixels per window pixel
uint64_t gnDrawnRetrace;           // the retraces begun when the panels were last drawn

struct TImage {
  SDL_Texture* pTexture;
  int nWidth, nHeight;
  bool bUsed;
  SDL_Rect rect, clip;
};
TImage gaImages[kImageSlots];

void DestroyImages() {
  for (TImage& image : gaImages) {
    if (image.pTexture) SDL_DestroyTexture(image.pTexture);
    image = TImage{};
  }
}

void Unbind() {
  if (!gpBound) return;
  DestroyImages();
  ImGui_ImplSDLRenderer_Shutdown();
  gpBound = nullptr;
}

void Bind(SDL_Renderer* renderer) {
  if (gpBound == renderer) return;
  Unbind();
  ImGui_ImplSDLRenderer_Init(renderer);
  gpBound = renderer;
}

void StartImGui() {
  if (gpImGui) return;
  gpImGui = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing written next to the program
  io.LogFilename = nullptr;
  ImGui::StyleColorsDark();
  ImGui::GetStyle().Colors[ImGuiCol_WindowBg].w = 1.0f;
  ImGui_ImplSDL2_InitForSDLRenderer(gpWindow);
}

void StopImGui() {
  Unbind();
  if (gpSoftware) SDL_DestroyRenderer(gpSoftware);
  gpSoftware = nullptr;
  gpSoftwareSurface = nullptr;
  if (!gpImGui) return;
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext(gpImGui);
  gpImGui = nullptr;
}

bool WindowIsFree() {
  return !(SDL_GetWindowFlags(gpWindow) &
           (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED));
}

// The window grows to the right by the inspector's width, within the screen; the picture keeps
// the room it had. Where it cannot grow, the picture shares the window.
void Grow() {
  gnGrownWidth = gnGrownHeight = 0;
  gbMovedToGrow = false;
  if (!WindowIsFree()) return;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(gpWindow, &x, &y);
  SDL_GetWindowSize(gpWindow, &w, &h);
  SDL_Rect usable{0, 0, w + kPanelWidth, std::max(h, kPanelHeight)};
  SDL_GetDisplayUsableBounds(std::max(0, SDL_GetWindowDisplayIndex(gpWindow)), &usable);
  const int width = std::max(w, std::min(w + kPanelWidth, usable.w));
  const int height = std::max(h, std::min(kPanelHeight, usable.h));
  gnGrownWidth = width - w, gnGrownHeight = height - h;
  SDL_SetWindowSize(gpWindow, width, height);
  const int right = usable.x + usable.w, bottom = usable.y + usable.h;
  if (x + width > right || y + height > bottom) {
    SDL_SetWindowPosition(gpWindow, std::max(usable.x, std::min(x, right - width)),
                          std::max(usable.y, std::min(y, bottom - height)));
    gbMovedToGrow = true, gnStoodX = x, gnStoodY = y;
  }
}

void Shrink() {
  if (!WindowIsFree() || (!gnGrownWidth && !gnGrownHeight)) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(gpWindow, &w, &h);
  SDL_SetWindowSize(gpWindow, std::max(320, w - gnGrownWidth), std::max(240, h - gnGrownHeight));
  if (gbMovedToGrow) SDL_SetWindowPosition(gpWindow, gnStoodX, gnStoodY);  // back where it stood
  gnGrownWidth = gnGrownHeight = 0;
  gbMovedToGrow = false;
}

void Header() {
  const bool paused = ModelPaused();
  const ImVec4 colour = paused ? ImVec4(1.0f, 0.6f, 0.2f, 1.0f) : ImVec4(0.4f, 1.0f, 0.4f, 1.0f);
  ImGui::TextColored(colour, "%s", paused ? "PAUSED" : "running");
  ImGui::SameLine();
  // The retrace last shown, numbered from 0 as the trace and the pause's message number it.
  const uint64_t begun = ModelRetraces();
  if (begun == 0) {
    ImGui::Text("no retrace yet   t %.3f s", double(NowNs()) / 1e9);
  } else {
    ImGui::Text("retrace %llu   t %.3f s", static_cast<unsigned long long>(begun - 1), double(NowNs()) / 1e9);
  }
  ImGui::TextDisabled("F1 close   F2 %s   F3 one retrace   F4 one flip", paused ? "resume" : "pause");
}

// One frame of the panels into `renderer`, whose output is outWidth x outHeight pixels.
void Frame(SDL_Renderer* renderer, int outWidth, int outHeight) {
  Bind(renderer);
  int windowWidth = 0, windowHeight = 0;
  SDL_GetWindowSize(gpWindow, &windowWidth, &windowHeight);
  grScale = windowWidth > 0 ? float(outWidth) / float(windowWidth) : 1.0f;
  for (TImage& image : gaImages) image.bUsed = false;
  ImGui_ImplSDLRenderer_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  const float x0 = float(std::max(0, windowWidth - kPanelWidth));
  ImGui::SetNextWindowPos(ImVec2(x0, 0.0f));
  ImGui::SetNextWindowSize(ImVec2(float(windowWidth) - x0, float(windowHeight)));
  ImGui::Begin("Inspector", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  Header();
  if (ImGui::BeginTabBar("panels")) {
    static const struct { const char* szName; void (*Draw)(); } kPanels[] = {
        {"Pages", PagesPanel},         {"Planes", PlanesPanel},     {"Palette", PalettePanel},
        {"Registers", RegistersPanel}, {"Timeline", TimelinePanel}, {"Frame", FramePanel}};
    for (const auto& panel : kPanels) {
      if (ImGui::BeginTabItem(panel.szName)) {
        ImGui::BeginChild(panel.szName);  // the panel scrolls below the tabs
        panel.Draw();
        ImGui::EndChild();
        ImGui::EndTabItem();
      }
    }
    ImGui::EndTabBar();
  }
  ImGui::End();
  ImGui::Render();
  const SDL_Rect area{int(x0 * grScale), 0, outWidth - int(x0 * grScale), outHeight};
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderFillRect(renderer, &area);
  ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
  for (const TImage& image : gaImages) {
    if (!image.bUsed || !image.pTexture) continue;
    SDL_RenderSetClipRect(renderer, &image.clip);
    SDL_RenderCopy(renderer, image.pTexture, nullptr, &image.rect);
  }
  SDL_RenderSetClipRect(renderer, nullptr);
  gbStale = false;
  gnDrawnRetrace = ModelRetraces();
}

}  // namespace

SDL_Rect PlaceImage(int slot, const uint32_t* pixels, int width, int height) {
  TImage& image = gaImages[slot];
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(float(width) / grScale, float(height) / grScale));
  image.rect = SDL_Rect{int(at.x * grScale + 0.5f), int(at.y * grScale + 0.5f), width, height};
  const ImVec2 clipMin = ImGui::GetWindowDrawList()->GetClipRectMin();
  const ImVec2 clipMax = ImGui::GetWindowDrawList()->GetClipRectMax();
  image.clip = SDL_Rect{int(clipMin.x * grScale), int(clipMin.y * grScale), int((clipMax.x - clipMin.x) * grScale),
                        int((clipMax.y - clipMin.y) * grScale)};
  if (!image.pTexture || image.nWidth != width || image.nHeight != height) {
    if (image.pTexture) SDL_DestroyTexture(image.pTexture);
    image.pTexture = SDL_CreateTexture(gpBound, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (image.pTexture) SDL_SetTextureScaleMode(image.pTexture, SDL_ScaleModeNearest);
    image.nWidth = width, image.nHeight = height;
  }
  if (image.pTexture) SDL_UpdateTexture(image.pTexture, nullptr, pixels, width * 4);
  image.bUsed = true;
  return SDL_Rect{int(at.x), int(at.y), int(float(width) / grScale), int(float(height) / grScale)};
}

int InspectorWidth() {
  if (!gbOpen || !gpWindow) return 0;
  int w = 0, h = 0;
  SDL_GetWindowSize(gpWindow, &w, &h);
  return int(float(std::min(w, kPanelWidth)) * grScale);
}

bool InspectorOpen() { return gbOpen; }

void ToggleInspector() {
  if (!gpWindow) return;
  gbOpen = !gbOpen;
  KeepEvents(gbOpen);  // the timeline's events and the frame's times are kept only while open
  TimeFrames(gbOpen);
  if (gbOpen) {
    StartImGui();
    Grow();  // first: a minimum size would already widen the window, and the growth be lost
    SDL_SetWindowMinimumSize(gpWindow, 320 + kPanelWidth, 240);
  } else {
    StopImGui();
    SDL_SetWindowMinimumSize(gpWindow, 320, 240);
    Shrink();
  }
  gbStale = true;
  Redraw(true);
}

void CloseInspector() {
  StopImGui();
  if (!gbOpen) return;
  gbOpen = false;
  KeepEvents(false);
  TimeFrames(false);
}

void InspectorLoseTextures() { Unbind(); }

bool InspectorEvent(const SDL_Event& event) {
  if (!gbOpen || !gpImGui) return false;
  switch (event.type) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      ImGui_ImplSDL2_ProcessEvent(&event);
      gbStale = true;
      return true;
  }
  return false;
}

bool InspectorStale() { return gbOpen && (gbStale || ModelRetraces() != gnDrawnRetrace); }
void MarkInspectorStale() { gbStale = true; }

void DrawInspector(SDL_Renderer* renderer) {
  if (!gbOpen) return;
  StartImGui();
  if (gpSoftware && gpBound == gpSoftware) Unbind();
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer, &w, &h);
  Frame(renderer, w, h);
}

void DrawInspectorIntoSurface(SDL_Surface* surface) {
  if (!gbOpen) return;
  StartImGui();
  if (surface != gpSoftwareSurface) {
    if (gpBound == gpSoftware) Unbind();
    if (gpSoftware) SDL_DestroyRenderer(gpSoftware);
    gpSoftware = SDL_CreateSoftwareRenderer(surface);
    gpSoftwareSurface = gpSoftware ? surface : nullptr;
  }
  if (!gpSoftware) return;
  Frame(gpSoftware, surface->w, surface->h);
  SDL_RenderPresent(gpSoftware);  // the queued drawing done into the buffer
}

}  // namespace sdlwindow
