#include "ErrorBox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <type_traits>
#include <vector>

#include <dlfcn.h>

#include <SDL.h>
#include <SDL_ttf.h>

#include "SdlHandles.h"

namespace platform {

namespace {

// Debian's fonts-dejavu-core, then other common places.
const char* const kFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
};

constexpr Uint32 kFace = 0xF0F0F0, kText = 0x000000, kEdge = 0x808080;

// SDL_ttf, and FreeType and HarfBuzz behind it, are loaded when the first box opens: a menu that
// shows no error never loads them.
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
    static const Ttf* loaded = [] () -> const Ttf* {
        void* library = dlopen("libSDL2_ttf-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return nullptr;
        static Ttf ttf;
        auto find = [library](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(library, name));
            return slot != nullptr;
        };
        const bool all = find(ttf.Init, "TTF_Init") && find(ttf.WasInit, "TTF_WasInit") && find(ttf.OpenFont, "TTF_OpenFont") &&
                         find(ttf.CloseFont, "TTF_CloseFont") && find(ttf.SizeUTF8, "TTF_SizeUTF8") &&
                         find(ttf.FontLineSkip, "TTF_FontLineSkip") && find(ttf.RenderUTF8_Blended, "TTF_RenderUTF8_Blended");
        return all ? &ttf : nullptr;
    }();
    return loaded;
}

void Fill(SDL_Surface* s, int x, int y, int w, int h, Uint32 rgb)
{
    SDL_Rect r{x, y, w, h};
    SDL_FillRect(s, &r, SDL_MapRGB(s->format, Uint8(rgb >> 16), Uint8(rgb >> 8), Uint8(rgb)));
}

// The stop icon: a red disc with a white cross, 32 x 32.
void StopIcon(SDL_Surface* s, int x0, int y0)
{
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const double dx = x - 15.5, dy = y - 15.5, d = std::sqrt(dx * dx + dy * dy);
            if (d > 15.5) continue;
            Uint32 c = d > 14.2 ? 0x800000 : 0xE02020;
            const double a = std::fabs(dx - dy), b = std::fabs(dx + dy);
            if (d < 10.5 && (a < 2.6 || b < 2.6)) c = 0xFFFFFF;
            Fill(s, x0 + x, y0 + y, 1, 1, c);
        }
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

}  // namespace

void RunErrorBox(SDL_Window* owner, const std::string& caption, const std::string& text, const std::function<void()>& repaint)
{
    const Ttf* ttf = LoadTtf();
    auto close = [ttf](TTF_Font* f) { ttf->CloseFont(f); };
    std::unique_ptr<TTF_Font, decltype(close)> fontHandle(nullptr, close);
    if (ttf != nullptr && (ttf->WasInit() || ttf->Init() == 0))
        for (const char* path : kFonts)
            if (fontHandle.reset(ttf->OpenFont(path, 13)), fontHandle) break;
    TTF_Font* font = fontHandle.get();
    if (font == nullptr) {
        // Without a font the system's own box is the best there is; it still shows the text.
        if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), owner) != 0)
            std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return;
    }

    const int lineHeight = ttf->FontLineSkip(font);
    const auto lines = Wrap(*ttf, font, text, 380);
    int textWidth = 0;
    for (const auto& l : lines) {
        int w = 0, h = 0;
        ttf->SizeUTF8(font, l.c_str(), &w, &h);
        textWidth = std::max(textWidth, w);
    }
    const int textHeight = int(lines.size()) * lineHeight;
    const int width = std::max(64 + textWidth + 24, 220);
    const int body = std::max(textHeight, 32);
    const int height = 20 + body + 20 + 26 + 14;
    const SDL_Rect ok{(width - 84) / 2, height - 14 - 26, 84, 26};

    int ox = SDL_WINDOWPOS_CENTERED, oy = SDL_WINDOWPOS_CENTERED;
    if (owner != nullptr) {
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(owner, &x, &y);
        SDL_GetWindowSize(owner, &w, &h);
        ox = x + (w - width) / 2;
        oy = y + (h - height) / 2;
    }
    const SdlWindowHandle boxHandle(SDL_CreateWindow(caption.c_str(), ox, oy, width, height, SDL_WINDOW_HIDDEN | SDL_WINDOW_SKIP_TASKBAR));
    SDL_Window* box = boxHandle.get();
    if (box == nullptr) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return;
    }
    if (owner != nullptr) SDL_SetWindowModalFor(box, owner);

    bool pressed = false;
    auto draw = [&] {
        SDL_Surface* s = SDL_GetWindowSurface(box);
        if (s == nullptr) return;
        Fill(s, 0, 0, width, height, kFace);
        StopIcon(s, 20, 20);
        int y = 20 + (body - textHeight) / 2;
        for (const auto& l : lines) {
            if (!l.empty()) {
                if (const SdlSurfaceHandle t{ttf->RenderUTF8_Blended(font, l.c_str(), SDL_Color{0, 0, 0, 255})}) {
                    SDL_Rect at{64, y, t->w, t->h};
                    SDL_BlitSurface(t.get(), nullptr, s, &at);
                }
            }
            y += lineHeight;
        }
        Fill(s, ok.x, ok.y, ok.w, ok.h, kText);
        Fill(s, ok.x + 1, ok.y + 1, ok.w - 2, ok.h - 2, pressed ? 0xD8D8D8 : 0xFFFFFF);
        Fill(s, ok.x + 3, ok.y + 3, ok.w - 6, ok.h - 6, pressed ? 0xD8D8D8 : kFace);
        Fill(s, ok.x + 2, ok.y + ok.h - 3, ok.w - 4, 1, kEdge);
        if (const SdlSurfaceHandle t{ttf->RenderUTF8_Blended(font, "OK", SDL_Color{0, 0, 0, 255})}) {
            SDL_Rect at{ok.x + (ok.w - t->w) / 2 + (pressed ? 1 : 0), ok.y + (ok.h - t->h) / 2 + (pressed ? 1 : 0), t->w, t->h};
            SDL_BlitSurface(t.get(), nullptr, s, &at);
        }
        SDL_UpdateWindowSurface(box);
    };
    SDL_ShowWindow(box);
    SDL_RaiseWindow(box);
    draw();

    const Uint32 boxId = SDL_GetWindowID(box);
    bool done = false, quit = false;
    auto onOk = [&](int x, int y) { return x >= ok.x && x < ok.x + ok.w && y >= ok.y && y < ok.y + ok.h; };
    SDL_Event e;
    while (!done && SDL_WaitEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            quit = done = true;
            break;
        case SDL_KEYDOWN:
            if (e.key.windowID == boxId &&
                (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER || e.key.keysym.sym == SDLK_ESCAPE ||
                 e.key.keysym.sym == SDLK_SPACE))
                done = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.windowID == boxId && e.button.button == SDL_BUTTON_LEFT && onOk(e.button.x, e.button.y)) {
                pressed = true;
                draw();
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.windowID == boxId && e.button.button == SDL_BUTTON_LEFT) {
                done = pressed && onOk(e.button.x, e.button.y);
                pressed = false;
                draw();
            }
            break;
        case SDL_WINDOWEVENT:
            if (e.window.windowID == boxId) {
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) done = true;
                else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) draw();
            } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                repaint();
            }
            break;
        default:
            break;  // the owner takes no input while the box is up
        }
    }
    if (quit) {
        SDL_Event q{};
        q.type = SDL_QUIT;
        SDL_PushEvent(&q);
    }
}

}  // namespace platform
