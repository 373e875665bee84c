#include "ErrorBox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <dlfcn.h>

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include "Fatal.h"
#include "SdlHandles.h"
#include "X11Desktop.h"
#include "X11Link.h"
#include "platform/Desktop.h"

namespace platform {

namespace {

// The box's layout in pixels, after a Windows message box of the same content: the stop icon at
// the top left, the text to its right, centred on the icon when it is one line, the OK button
// centred below.
namespace layout {
constexpr int kMargin = 20;                                // around the icon and the text
constexpr int kIconSize = 32;
constexpr int kTextLeft = kMargin + kIconSize + 12;        // the icon, then a gap
constexpr int kTextRightMargin = 24;
constexpr int kWrapWidth = 380;                            // longer lines wrap at spaces
constexpr int kMinWidth = 220;
constexpr int kButtonWidth = 84, kButtonHeight = 26;
constexpr int kButtonGap = 20;                             // between the text and the button
constexpr int kButtonBottomMargin = 14;
constexpr int kFontPixels = 13;
}  // namespace layout

constexpr Uint32 kFace = 0xF0F0F0, kText = 0x000000, kEdge = 0x808080, kPressedFace = 0xD8D8D8, kLight = 0xFFFFFF;

// A shared library loaded when first needed, and its functions found by name.
class Library {
public:
    explicit Library(const char* name) : handle_(dlopen(name, RTLD_NOW | RTLD_LOCAL)) {}
    template <class Slot>
    bool Find(Slot& slot, const char* symbol)
    {
        if (handle_ == nullptr) return false;
        slot = reinterpret_cast<Slot>(dlsym(handle_, symbol));
        return slot != nullptr;
    }

private:
    void* handle_;
};

// SDL_ttf, and FreeType and HarfBuzz behind it, and fontconfig are loaded when the first box
// opens: a menu that shows no error never loads them.
struct Ttf {
    decltype(&::TTF_Init) Init = nullptr;
    decltype(&::TTF_WasInit) WasInit = nullptr;
    decltype(&::TTF_OpenFont) OpenFont = nullptr;
    decltype(&::TTF_CloseFont) CloseFont = nullptr;
    decltype(&::TTF_SizeUTF8) SizeUTF8 = nullptr;
    decltype(&::TTF_FontLineSkip) FontLineSkip = nullptr;
    decltype(&::TTF_RenderUTF8_Blended) RenderUTF8_Blended = nullptr;
};

const Ttf* LoadTtf()
{
    static const Ttf* loaded = []() -> const Ttf* {
        Library library("libSDL2_ttf-2.0.so.0");
        static Ttf ttf;
        const bool all = library.Find(ttf.Init, "TTF_Init") && library.Find(ttf.WasInit, "TTF_WasInit") &&
                         library.Find(ttf.OpenFont, "TTF_OpenFont") && library.Find(ttf.CloseFont, "TTF_CloseFont") &&
                         library.Find(ttf.SizeUTF8, "TTF_SizeUTF8") && library.Find(ttf.FontLineSkip, "TTF_FontLineSkip") &&
                         library.Find(ttf.RenderUTF8_Blended, "TTF_RenderUTF8_Blended");
        return all && (ttf.WasInit() || ttf.Init() == 0) ? &ttf : nullptr;
    }();
    return loaded;
}

// The file of the desktop's sans-serif font, as fontconfig (the desktop's own font lookup) names
// it; empty when it names none.
std::string SansSerifFontFile()
{
    struct Fc {
        decltype(&::FcInitLoadConfigAndFonts) InitLoadConfigAndFonts = nullptr;
        decltype(&::FcNameParse) NameParse = nullptr;
        decltype(&::FcConfigSubstitute) ConfigSubstitute = nullptr;
        decltype(&::FcDefaultSubstitute) DefaultSubstitute = nullptr;
        decltype(&::FcFontMatch) FontMatch = nullptr;
        decltype(&::FcPatternGetString) PatternGetString = nullptr;
        decltype(&::FcPatternDestroy) PatternDestroy = nullptr;
        decltype(&::FcConfigDestroy) ConfigDestroy = nullptr;
    } fc;
    Library library("libfontconfig.so.1");
    if (!(library.Find(fc.InitLoadConfigAndFonts, "FcInitLoadConfigAndFonts") && library.Find(fc.NameParse, "FcNameParse") &&
          library.Find(fc.ConfigSubstitute, "FcConfigSubstitute") && library.Find(fc.DefaultSubstitute, "FcDefaultSubstitute") &&
          library.Find(fc.FontMatch, "FcFontMatch") && library.Find(fc.PatternGetString, "FcPatternGetString") &&
          library.Find(fc.PatternDestroy, "FcPatternDestroy") && library.Find(fc.ConfigDestroy, "FcConfigDestroy")))
        return {};
    FcConfig* config = fc.InitLoadConfigAndFonts();
    if (config == nullptr) return {};
    std::string file;
    if (FcPattern* wanted = fc.NameParse(reinterpret_cast<const FcChar8*>("sans-serif:scalable=true"))) {
        fc.ConfigSubstitute(config, wanted, FcMatchPattern);
        fc.DefaultSubstitute(wanted);
        FcResult result = FcResultNoMatch;
        if (FcPattern* found = fc.FontMatch(config, wanted, &result)) {
            FcChar8* name = nullptr;
            if (fc.PatternGetString(found, FC_FILE, 0, &name) == FcResultMatch && name != nullptr)
                file = reinterpret_cast<const char*>(name);
            fc.PatternDestroy(found);
        }
        fc.PatternDestroy(wanted);
    }
    fc.ConfigDestroy(config);
    return file;
}

void Fill(SDL_Surface* s, int x, int y, int w, int h, Uint32 rgb)
{
    SDL_Rect r{x, y, w, h};
    SDL_FillRect(s, &r, SDL_MapRGB(s->format, Uint8(rgb >> 16), Uint8(rgb >> 8), Uint8(rgb)));
}

// The stop icon: a red disc with a white cross, each of its pixels k x k.
void StopIcon(SDL_Surface* s, int x0, int y0, int k)
{
    const double centre = (layout::kIconSize - 1) / 2.0;
    for (int y = 0; y < layout::kIconSize; ++y)
        for (int x = 0; x < layout::kIconSize; ++x) {
            const double dx = x - centre, dy = y - centre, d = std::sqrt(dx * dx + dy * dy);
            if (d > centre) continue;
            Uint32 c = d > centre - 1.3 ? 0x800000 : 0xE02020;
            const double a = std::fabs(dx - dy), b = std::fabs(dx + dy);
            if (d < 10.5 && (a < 2.6 || b < 2.6)) c = 0xFFFFFF;
            Fill(s, x0 + x * k, y0 + y * k, k, k, c);
        }
}

// "OK" in strokes, for the box without a font, each of its pixels k x k.
void DrawOkStrokes(SDL_Surface* s, int cx, int cy, int k)
{
    const int x = cx - 8 * k, y = cy - 4 * k;
    auto dot = [&](int dx, int dy, int w, int h) { Fill(s, x + dx * k, y + dy * k, w * k, h * k, kText); };
    dot(0, 0, 6, 1), dot(0, 8, 6, 1), dot(0, 0, 1, 9), dot(5, 0, 1, 9);  // O
    dot(9, 0, 1, 9);                                                      // K
    for (int i = 0; i < 5; ++i) dot(10 + i, 4 - i, 1, 1), dot(10 + i, 4 + i, 1, 1);
}

std::vector<std::string> Wrap(const Ttf& ttf, TTF_Font* font, const std::string& text, int width)
{
    std::vector<std::string> lines;
    std::string line, word;
    auto fits = [&](const std::string& t) {
        int w = 0, h = 0;
        ttf.SizeUTF8(font, t.c_str(), &w, &h);
        return w <= width;
    };
    auto flushWord = [&] {
        if (word.empty()) return;
        const std::string joined = line.empty() ? word : line + " " + word;
        if (fits(joined) || line.empty()) line = joined;
        else {
            lines.push_back(line);
            line = word;
        }
        word.clear();
    };
    for (char c : text) {
        if (c == '\n') {
            flushWord();
            lines.push_back(line);
            line.clear();
        } else if (c == ' ') {
            flushWord();
        } else {
            word += c;
        }
    }
    flushWord();
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

using FontHandle = std::unique_ptr<TTF_Font, std::function<void(TTF_Font*)>>;

FontHandle OpenFont(const Ttf* ttf, int k)
{
    if (ttf == nullptr) return nullptr;
    const std::string file = SansSerifFontFile();
    if (file.empty()) return nullptr;
    return FontHandle(ttf->OpenFont(file.c_str(), layout::kFontPixels * k), [ttf](TTF_Font* f) { ttf->CloseFont(f); });
}

// What the box shows and where, in pixels of the screen: the text wrapped into lines, the sizes
// that follow from them.
struct Content {
    int k = 1;  // the scale
    std::vector<std::string> lines;
    int lineHeight = 0;
    int width = 0;
    int height = 0;
    int body = 0;  // the height of the icon and text row
    SDL_Rect ok{};
};

Content Measure(const Ttf* ttf, TTF_Font* font, const std::string& text, int k)
{
    using namespace layout;
    Content c;
    c.k = k;
    int textWidth = 0;
    if (font != nullptr) {
        c.lineHeight = ttf->FontLineSkip(font);
        c.lines = Wrap(*ttf, font, text, kWrapWidth * k);
        for (const auto& l : c.lines) {
            int w = 0, h = 0;
            ttf->SizeUTF8(font, l.c_str(), &w, &h);
            textWidth = std::max(textWidth, w);
        }
    }
    c.body = std::max(int(c.lines.size()) * c.lineHeight, kIconSize * k);
    c.width = std::max((kTextLeft + kTextRightMargin) * k + textWidth, kMinWidth * k);
    c.height = (kMargin + kButtonGap + kButtonHeight + kButtonBottomMargin) * k + c.body;
    c.ok = {(c.width - kButtonWidth * k) / 2, c.height - (kButtonBottomMargin + kButtonHeight) * k, kButtonWidth * k, kButtonHeight * k};
    return c;
}

void Draw(SDL_Window* box, const Ttf* ttf, TTF_Font* font, const Content& c, bool pressed)
{
    SDL_Surface* s = SDL_GetWindowSurface(box);
    if (s == nullptr) return;
    const int k = c.k;
    Fill(s, 0, 0, c.width, c.height, kFace);
    StopIcon(s, layout::kMargin * k, layout::kMargin * k, k);
    int y = layout::kMargin * k + (c.body - int(c.lines.size()) * c.lineHeight) / 2;
    for (const auto& l : c.lines) {
        if (!l.empty())
            if (const SdlSurfaceHandle t{ttf->RenderUTF8_Blended(font, l.c_str(), SDL_Color{0, 0, 0, 255})}) {
                SDL_Rect at{layout::kTextLeft * k, y, t->w, t->h};
                SDL_BlitSurface(t.get(), nullptr, s, &at);
            }
        y += c.lineHeight;
    }
    const SDL_Rect& ok = c.ok;
    // The button: a dark outline, a light bevel, the face, a shadow line at the bottom.
    Fill(s, ok.x, ok.y, ok.w, ok.h, kText);
    Fill(s, ok.x + k, ok.y + k, ok.w - 2 * k, ok.h - 2 * k, pressed ? kPressedFace : kLight);
    Fill(s, ok.x + 3 * k, ok.y + 3 * k, ok.w - 6 * k, ok.h - 6 * k, pressed ? kPressedFace : kFace);
    Fill(s, ok.x + 2 * k, ok.y + ok.h - 3 * k, ok.w - 4 * k, k, kEdge);
    const int shift = pressed ? k : 0;
    if (font == nullptr) DrawOkStrokes(s, ok.x + ok.w / 2 + shift, ok.y + ok.h / 2 + shift, k);
    else if (const SdlSurfaceHandle t{ttf->RenderUTF8_Blended(font, "OK", SDL_Color{0, 0, 0, 255})}) {
        SDL_Rect at{ok.x + (ok.w - t->w) / 2 + shift, ok.y + (ok.h - t->h) / 2 + shift, t->w, t->h};
        SDL_BlitSurface(t.get(), nullptr, s, &at);
    }
    SDL_UpdateWindowSurface(box);
}

// Puts the box's frame centred on its owner's frame, as Windows centres a message box on its
// owner: a window manager puts a window's frame, not its client area, where it is asked to.
void PlaceBox(SDL_Window* box, SDL_Window* owner, const Content& c, const FrameExtents& boxFrame)
{
    const FrameExtents ownerFrame = WaitForFrameExtents(owner, 0).value_or(FrameExtents{});
    MoveFrameTo(box, BoxOuter(ClientArea(owner), ownerFrame, c.width, c.height, boxFrame));
}

// The box, still hidden, with its frame, when the window manager has told it before the box shows.
struct NewBox {
    SdlWindowHandle window;
    std::optional<FrameExtents> frame;
};

NewBox CreateBox(SDL_Window* owner, const std::string& caption, const Content& c)
{
    NewBox box{SdlWindowHandle(SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, c.width, c.height,
                                                SDL_WINDOW_HIDDEN | SDL_WINDOW_SKIP_TASKBAR)),
               std::nullopt};
    if (box.window && owner != nullptr) {
        SDL_SetWindowModalFor(box.window.get(), owner);
        MarkAsModalDialog(box.window.get(), owner);
        box.frame = WaitForFrameExtents(box.window.get(), 100);
        PlaceBox(box.window.get(), owner, c, box.frame.value_or(FrameExtents{}));
    }
    return box;
}

bool ClosingKey(SDL_Keycode key)
{
    return key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_ESCAPE || key == SDLK_SPACE;
}

// Whether window, just hidden or told destroyed, has been destroyed by another program.
bool Destroyed(SDL_Window* window, const SDL_Event& e)
{
    if (e.type == SDL_SYSWMEVENT) return MeaningFor(*e.syswm.msg, window).what == XEventMeaning::What::WindowGone;
    return e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_HIDDEN && e.window.windowID == SDL_GetWindowID(window) &&
           !WindowStillExists(window);
}

enum class BoxEnd { Closed, Destroyed, QuitAsked };

// Runs the box until it is closed by OK, a closing key or its close box, or destroyed by another
// program, which counts as closed; the owner's input is dropped meanwhile. A close request for the
// whole program may come instead. The owner destroyed meanwhile ends the program, as it does
// without a box.
BoxEnd RunUntilClosed(SDL_Window* box, SDL_Window* owner, const SDL_Rect& ok, const std::function<void(bool)>& draw,
                    const std::function<void()>& repaint)
{
    const Uint32 boxId = SDL_GetWindowID(box);
    auto onOk = [&](int x, int y) { return x >= ok.x && x < ok.x + ok.w && y >= ok.y && y < ok.y + ok.h; };
    bool pressed = false;
    SDL_Event e;
    while (SDL_WaitEvent(&e)) {
        if (owner != nullptr && Destroyed(owner, e)) EndOnFatalError(kWindowDestroyed);
        if (Destroyed(box, e)) return BoxEnd::Destroyed;
        switch (e.type) {
        case SDL_QUIT:
            return BoxEnd::QuitAsked;
        case SDL_KEYDOWN:
            if (e.key.windowID == boxId && ClosingKey(e.key.keysym.sym)) return BoxEnd::Closed;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.windowID == boxId && e.button.button == SDL_BUTTON_LEFT && onOk(e.button.x, e.button.y)) draw(pressed = true);
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.windowID == boxId && e.button.button == SDL_BUTTON_LEFT) {
                const bool clicked = pressed && onOk(e.button.x, e.button.y);
                draw(pressed = false);
                if (clicked) return BoxEnd::Closed;
            }
            break;
        case SDL_WINDOWEVENT:
            if (e.window.windowID == boxId) {
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) return BoxEnd::Closed;
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED) draw(pressed);
            } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                repaint();
            }
            break;
        default:
            break;  // the owner takes no input while the box is up
        }
    }
    return BoxEnd::Closed;
}

}  // namespace

void RunErrorBox(SDL_Window* owner, const std::string& caption, const std::string& text, const std::function<void()>& repaint,
                 int scale)
{
    const Ttf* ttf = LoadTtf();
    const FontHandle font = OpenFont(ttf, scale);
    // Without a font the box still shows, with its icon and its button; the text goes to
    // standard error.
    if (!font) std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    const Content content = Measure(ttf, font.get(), text, scale);
    const NewBox created = CreateBox(owner, caption, content);
    const SdlWindowHandle& box = created.window;
    if (!box) {
        if (font) std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return;
    }
    auto draw = [&](bool pressed) { Draw(box.get(), ttf, font.get(), content, pressed); };
    SDL_ShowWindow(box.get());
    if (owner != nullptr && !created.frame)
        if (const std::optional<FrameExtents> frame = WaitForFrameExtents(box.get(), 1000)) PlaceBox(box.get(), owner, content, *frame);
    SDL_RaiseWindow(box.get());
    draw(false);
    const BoxEnd end = RunUntilClosed(box.get(), owner, content.ok, draw, repaint);
    if (end == BoxEnd::Destroyed) LetSdlForgetDestroyedWindow(box.get());
    if (end == BoxEnd::QuitAsked) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);  // for the menu's own loop
    }
}

}  // namespace platform
