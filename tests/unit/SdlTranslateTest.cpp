// The SDL backend's translation of events, fed with events pushed through SDL's own queue; the
// questions it asks of SDL and of the X server are answered by the test.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <SDL.h>

#include "platform/Scale.h"
#include "platform/sdl/SdlTranslate.h"

namespace {

using platform::PointerPlace;
using platform::SdlEventTranslator;
using platform::WindowEvent;
using Kind = WindowEvent::Kind;

constexpr Uint32 kWindow = 7;

class SdlTranslate : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SDL_SetHint(SDL_HINT_POLL_SENTINEL, "0");  // a poll returns what was pushed, not an end of the queue's pass
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }
    void SetUp() override
    {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        QueueThrough(translator);
    }
    void TearDown() override { SDL_SetEventFilter(nullptr, nullptr); }

    // Every event SDL queues goes through the translator's hands first, as the window's filter does.
    static void QueueThrough(SdlEventTranslator& t)
    {
        SDL_SetEventFilter([](void* to, SDL_Event* e) {
            static_cast<SdlEventTranslator*>(to)->Queueing(*e);
            return 1;
        }, &t);
    }

    SdlEventTranslator translator{kWindow, {[this] { return mouseFocusIsOurs; }, [this] { return pointer; }}};
    bool mouseFocusIsOurs = true;
    PointerPlace pointer = PointerPlace::Inside;

    static void PushWindow(Uint8 what, Uint32 window = kWindow)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = window;
        e.window.event = what;
        SDL_PushEvent(&e);
    }
    static void PushMotion(int x, int y)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = kWindow;
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
    }
    static void PushButton(Uint32 type, Uint8 button, int x, int y, Uint32 window = kWindow)
    {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = window;
        e.button.button = button;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    // The next pushed event, translated; nothing when the menu takes no notice of it.
    std::optional<WindowEvent> Next()
    {
        SDL_Event e;
        if (!SDL_PollEvent(&e)) {
            ADD_FAILURE() << "no event was queued";
            return std::nullopt;
        }
        WindowEvent out;
        if (!translator.Translate(e, out)) return std::nullopt;
        return out;
    }
};

TEST_F(SdlTranslate, AfterAChangeOfFocusAMotionCountsOnlyWhileThePointerIsOverTheWindow)
{
    const struct {
        const char* after;
        Uint8 windowEvent;
    } cases[] = {{"focus gained", SDL_WINDOWEVENT_FOCUS_GAINED}, {"focus lost", SDL_WINDOWEVENT_FOCUS_LOST},
                 {"pointer entered", SDL_WINDOWEVENT_ENTER},     {"shown", SDL_WINDOWEVENT_SHOWN},
                 {"uncovered", SDL_WINDOWEVENT_EXPOSED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        pointer = PointerPlace::Inside;
        PushMotion(10, 10);
        ASSERT_TRUE(Next()) << "a motion over the window, nothing in doubt";
        PushWindow(c.windowEvent);
        Next();
        pointer = PointerPlace::Outside;
        PushMotion(150, 120);  // SDL's repetition of an old position
        EXPECT_FALSE(Next()) << "the pointer is elsewhere by now: no move";
        pointer = PointerPlace::Inside;
        PushMotion(151, 120);
        const auto move = Next();
        ASSERT_TRUE(move);
        EXPECT_EQ(move->kind, Kind::MouseMove);
        EXPECT_EQ(move->x, 151);
        pointer = PointerPlace::Outside;  // known real now: SDL's record of the pointer's window is enough
        PushMotion(152, 120);
        EXPECT_TRUE(Next());
    }
}

TEST_F(SdlTranslate, ACaptureTheErrorBoxOrAnotherWindowsEventPutsThePointerInDoubtOrNot)
{
    const struct {
        const char* after;
        void (*what)(SdlEventTranslator&);
        bool inDoubt;
    } cases[] = {
        {"a capture ended", [](SdlEventTranslator& t) { t.SetCaptured(true), t.SetCaptured(false); }, true},
        {"an error box", [](SdlEventTranslator& t) { t.PutPointerInDoubt(); }, true},
        {"another window's focus", [](SdlEventTranslator&) { PushWindow(SDL_WINDOWEVENT_FOCUS_GAINED, kWindow + 1); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        pointer = PointerPlace::Inside;
        PushMotion(10, 10);
        ASSERT_TRUE(Next());
        c.what(translator);
        if (SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) EXPECT_FALSE(Next());
        pointer = PointerPlace::Outside;
        PushMotion(150, 120);
        EXPECT_EQ(Next().has_value(), !c.inDoubt);
    }
}

TEST_F(SdlTranslate, CapturedMotionCountsWhereverThePointerIsAndOutsideSdlsFocusNothingDoes)
{
    translator.SetCaptured(true);
    pointer = PointerPlace::Outside;
    mouseFocusIsOurs = false;
    PushMotion(-40, 500);
    const auto move = Next();
    ASSERT_TRUE(move);
    EXPECT_EQ(move->y, 500);
    translator.SetCaptured(false);
    pointer = PointerPlace::Inside;
    PushMotion(150, 120);
    EXPECT_FALSE(Next()) << "SDL records the pointer over another window";
}

// A burst queued before the menu reads it: SDL reports each button where its last motion left the
// pointer, which on X may lag behind (or be clamped to the window's edge when the pointer left
// it); each button is reported at the position its own X event carries. The X events are taken
// as SDL queues them, all before the menu reads the first button: each position must stay with
// its own button, not the last one noted.
TEST_F(SdlTranslate, EveryButtonOfABurstIsReportedAtItsOwnPosition)
{
    struct Step {
        Uint32 type;
        Uint8 button;
        int sdlX, sdlY;
        std::optional<SDL_Point> own;  // the X event's own position, when SDL hands one on
        std::optional<SDL_Point> reported;
        Uint32 window = kWindow;
    };
    const Step burst[] = {
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 330, 200, SDL_Point{150, 120}, SDL_Point{150, 120}},  // the background, not Exit
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 330, 200, SDL_Point{62, 160}, SDL_Point{62, 160}},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 440, 262, SDL_Point{440, 262}, SDL_Point{440, 262}},
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 459, 262, SDL_Point{520, 262}, SDL_Point{520, 262}},  // outside, not the tick box
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 10, 10, SDL_Point{10, 10}, std::nullopt},               // no button of ours
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 20, 30, std::nullopt, SDL_Point{20, 30}},         // not from X: SDL's own
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 40, 50, SDL_Point{300, 200}, SDL_Point{300, 200}},
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 459, 80, SDL_Point{470, 80}, SDL_Point{470, 80}, 0},  // SDL's pointer has left: no window named
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 70, 80, std::nullopt, SDL_Point{70, 80}},             // nothing left over of the last
    };
    for (const Step& s : burst) {
        if (s.own) translator.NoteButtonPosition(s.own->x, s.own->y);
        PushButton(s.type, s.button, s.sdlX, s.sdlY, s.window);
    }
    for (const Step& s : burst) {
        const auto out = Next();
        ASSERT_EQ(out.has_value(), s.reported.has_value());
        if (!out) continue;
        EXPECT_EQ(out->kind, s.type == SDL_MOUSEBUTTONDOWN ? Kind::MouseDown : Kind::MouseUp);
        EXPECT_EQ(out->x, s.reported->x);
        EXPECT_EQ(out->y, s.reported->y);
    }
}

TEST_F(SdlTranslate, PositionsAreScaledBackToTheMenusOwnPixels)
{
    SdlEventTranslator scaled{kWindow, {[] { return true; }, [] { return PointerPlace::Inside; }}, 2};
    const struct {
        int windowX, windowY, menuX, menuY;
    } cases[] = {{301, 241, 150, 120}, {0, 0, 0, 0}, {919, 577, 459, 288}, {-1, 5, -1, 2}, {-4, -3, -2, -2}, {920, 578, 460, 289}};
    QueueThrough(scaled);
    scaled.SetCaptured(true);  // every motion counts, wherever it is
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.windowX << "," << c.windowY);
        PushMotion(c.windowX, c.windowY);
        SDL_Event e;
        ASSERT_TRUE(SDL_PollEvent(&e));
        WindowEvent out;
        ASSERT_TRUE(scaled.Translate(e, out));
        EXPECT_EQ(out.x, c.menuX);
        EXPECT_EQ(out.y, c.menuY);
        scaled.NoteButtonPosition(c.windowX, c.windowY);
        PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 0, 0);
        ASSERT_TRUE(SDL_PollEvent(&e));
        ASSERT_TRUE(scaled.Translate(e, out));
        EXPECT_EQ(out.x, c.menuX);
        EXPECT_EQ(out.y, c.menuY);
    }
}

}  // namespace
