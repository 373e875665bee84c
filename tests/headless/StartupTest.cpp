// Window creation, the first showing and its activation, the first frame, and the orderly end.
#include "MenuFixture.h"

#include "menu/Actions.h"

namespace test {
namespace {

using menu::Disabled;
using menu::Normal;
using menu::Pressed;
using menu::Unset;

TEST_F(MenuTest, DescriptionCreatesTenControlsInOrderWithTwentyNineBindings)
{
    Create();
    const auto& controls = Form1->Controls();
    ASSERT_EQ(controls.size(), 10u);
    int bindings = (Form1->OnCreate ? 1 : 0) + (Form1->OnActivate ? 1 : 0) + (Form1->OnMouseMove ? 1 : 0);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        EXPECT_EQ(controls[i]->Name, "Image" + std::to_string(i + 1));
        bindings += (controls[i]->OnMouseMove ? 1 : 0) + (controls[i]->OnMouseDown ? 1 : 0) + (controls[i]->OnMouseUp ? 1 : 0);
    }
    EXPECT_EQ(bindings, 29);
    EXPECT_EQ(Form1->Image1, controls[0].get());
    EXPECT_EQ(Form1->Image10, controls[9].get());
    // Image9, the tick box, has a release handler only.
    EXPECT_FALSE(Form1->Image9->OnMouseMove);
    EXPECT_FALSE(Form1->Image9->OnMouseDown);
    EXPECT_TRUE(Form1->Image9->OnMouseUp);
    // Stored bounds until the activation lays the buttons out.
    EXPECT_EQ(Form1->Image10->Left, 176);
    EXPECT_EQ(Form1->Image10->Top, 24);
    EXPECT_TRUE(Form1->Image1->AutoSize);
}

TEST_F(MenuTest, CreationSetsTheFlagsAndMakesTheWindowHidden)
{
    SheetsLoaded = true;
    StartPageFlag = 5;
    Create();
    EXPECT_FALSE(SheetsLoaded);
    EXPECT_EQ(StartPageFlag, 0);
    const auto& w = hl().windows;
    EXPECT_TRUE(w.created);
    EXPECT_FALSE(w.shown);
    EXPECT_EQ(w.look.caption, "Orvane Skelmar");
    EXPECT_EQ(w.look.clientWidth, 460);
    EXPECT_EQ(w.look.clientHeight, 289);
    EXPECT_TRUE(w.look.minimiseBox);
    EXPECT_FALSE(w.look.icon.empty());
    EXPECT_TRUE(repaints.empty());
}

struct FirstFrameCase {
    const char* name;
    bool installed;
    std::vector<std::uint8_t> states;
};

void PrintTo(const FirstFrameCase& c, std::ostream* os) { *os << c.name; }

class FirstFrame : public MenuTest, public ::testing::WithParamInterface<FirstFrameCase> {};

TEST_P(FirstFrame, ShowsEveryButtonInItsRestingLook)
{
    if (GetParam().installed) Install("C:\\Games\\Orvane");
    Start();
    EXPECT_EQ(StatesNow(), GetParam().states);
    EXPECT_TRUE(SheetsLoaded);
    EXPECT_EQ(repaints, (std::vector<menu::ButtonId>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Nothing reached the screen before the activation had painted everything.
    EXPECT_EQ(hl().windows.presents, 1);
    ASSERT_EQ(hl().windows.screenWidth, 460);
    ASSERT_EQ(hl().windows.screenHeight, 289);
    EXPECT_TRUE(hl().windows.screen == ExpectedFrame());
    EXPECT_EQ(Form1->Image1->BoundsRect().right, 460);
    EXPECT_EQ(Form1->Image1->BoundsRect().bottom, 289);
    for (const auto& b : menu::kButtons) {
        auto* c = static_cast<vcl::TImage*>(Form1->Controls()[b.id].get());
        EXPECT_EQ(c->Picture().Width(), b.width) << b.control;
        EXPECT_EQ(c->Picture().Height(), b.height) << b.control;
    }
}

INSTANTIATE_TEST_SUITE_P(, FirstFrame,
    ::testing::Values(FirstFrameCase{"NotInstalled", false, {Disabled, Normal, Disabled, Normal, Normal, Normal, Normal, Normal, Normal}},
                      FirstFrameCase{"Installed", true, {Normal, Disabled, Normal, Normal, Normal, Normal, Normal, Normal, Normal}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuTest, TheTickBoxPictureKeepsItsColumnsPastTheSheetWhite)
{
    Start();
    const vcl::TBitmap& pic = Form1->Image9->Picture();
    ASSERT_EQ(pic.Width(), 29);
    for (int y = 0; y < pic.Height(); ++y) {
        for (int x = 0; x < 26; ++x) ASSERT_EQ(pic.Pixel(x, y), Sheet(Normal).Pixel(434 + x, 255 + y));
        for (int x = 26; x < 29; ++x) ASSERT_EQ(pic.Pixel(x, y), 0xFFFFFFu);
    }
}

TEST_F(MenuTest, ActivationRunsOnceWhateverTheFocusDoes)
{
    Start();
    Move(Inside(2));
    repaints.clear();
    Send({WindowEvent::Kind::FocusIn});
    Send({WindowEvent::Kind::Expose});
    Send({WindowEvent::Kind::FocusIn});
    EXPECT_TRUE(repaints.empty());
    EXPECT_EQ(States[2], menu::Hover);  // the highlight survives switching programs
}

TEST_F(MenuTest, RunningTheActivationHandlerAgainReloadsNoSheetButRepaintsAll)
{
    Start();
    Move(Inside(4));
    const vcl::TImage* first = Sheets[0];
    repaints.clear();
    Form1->FormActivate(Form1);
    EXPECT_EQ(Sheets[0], first);
    EXPECT_EQ(repaints, (std::vector<menu::ButtonId>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(States[4], Normal);
}

struct ResourceFault {
    const char* name;
    std::string resource;           // "BITMAP/BITMAP_3"
    std::optional<std::vector<std::uint8_t>> content;  // nothing: missing
    std::string box;
};

void PrintTo(const ResourceFault& c, std::ostream* os) { *os << c.name; }

class DamagedSheet : public MenuTest, public ::testing::WithParamInterface<ResourceFault> {};

TEST_P(DamagedSheet, StopsTheActivationWithAClearMessage)
{
    hl().resources.overrides[GetParam().resource] = GetParam().content;
    Start();
    ASSERT_EQ(hl().windows.errorBoxes.size(), 1u);
    EXPECT_EQ(hl().windows.errorBoxes[0].caption, "Orvane Skelmar");
    EXPECT_EQ(hl().windows.errorBoxes[0].text, GetParam().box);
    EXPECT_FALSE(SheetsLoaded);
    EXPECT_EQ(StatesNow(), std::vector<std::uint8_t>(9, Disabled));
    EXPECT_TRUE(repaints.empty());
    // Later events paint nothing from a sheet that is not there, and nothing crashes.
    Move(kBackground);
    Click(Inside(4), MouseButton::Right);
    EXPECT_FALSE(exitCode);
}

std::vector<std::uint8_t> Truncated()
{
    const auto found = *platform::EmbeddedResourceService().Find("BITMAP", "BITMAP_3");
    return std::vector<std::uint8_t>(found.data, found.data + found.size / 2);
}

INSTANTIATE_TEST_SUITE_P(, DamagedSheet,
    ::testing::Values(
        ResourceFault{"Missing", "BITMAP/BITMAP_3", std::nullopt, "Resource BITMAP_3 not found."},
        ResourceFault{"Truncated", "BITMAP/BITMAP_3", Truncated(), "Resource BITMAP_3 is not a valid bitmap."},
        ResourceFault{"Garbage", "BITMAP/BITMAP_1", std::vector<std::uint8_t>{'B', 'M', 1, 2}, "Resource BITMAP_1 is not a valid bitmap."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuTest, ClosingTheWindowEndsTheRunWithZero)
{
    Create();
    hl().windows.script = {{WindowEvent::Kind::MouseMove, 300, 80}, {WindowEvent::Kind::Close},
                           {WindowEvent::Kind::MouseMove, 5, 5}};
    EXPECT_EQ(app_->Run(), 0);
    EXPECT_TRUE(hl().windows.destroyed);
    EXPECT_EQ(hl().windows.script.size(), 1u);  // nothing is handled after the close
    exitCode = 0;
}

TEST_F(MenuTest, AnEndingActionEndsRunWithItsExitCode)
{
    Install("C:\\Games\\Orvane");
    hl().shell.directories.insert("c:\\games\\orvane");
    Create();
    const Pt play = Inside(1);
    hl().windows.script = {{WindowEvent::Kind::MouseDown, play.x, play.y},
                           {WindowEvent::Kind::MouseUp, play.x, play.y},
                           {WindowEvent::Kind::MouseMove, 5, 5}};
    EXPECT_EQ(app_->Run(), 1);
    EXPECT_TRUE(hl().windows.destroyed);
    EXPECT_EQ(hl().windows.script.size(), 1u);
    exitCode = 1;
}

TEST_F(MenuTest, ARepaintOfAButtonWithoutItsControlIsAnErrorAndNoCrash)
{
    Start();
    Form1->Image7 = nullptr;  // reading refuses a description without it; this is the repaint's own check
    Move(Inside(6));
    ASSERT_EQ(hl().windows.errorBoxes.size(), 1u);
    EXPECT_EQ(hl().windows.errorBoxes[0].text, "TForm1 has no control Image7.");
    EXPECT_FALSE(exitCode);
}

// A form that counts its living instances.
struct CountedForm : vcl::TForm {
    static inline int alive = 0;
    CountedForm() { ++alive; }
    ~CountedForm() override { --alive; }
};

TEST_F(MenuTest, ASecondFormLivesForItsCallerUntilTheEnd)
{
    Create();
    CountedForm* second = nullptr;
    vcl::CreateForm(second);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(CountedForm::alive, 1) << "the caller holds the form it was handed";
    second->Caption = "still there";
    EXPECT_EQ(app_->MainForm(), Form1) << "the first form stays the main one";
    EXPECT_EQ(hl().windows.look.caption, "Orvane Skelmar") << "the menu has one window";
    app_->Finish();
    EXPECT_EQ(CountedForm::alive, 0) << "the application ends every form it owns";
}

struct BoxText {
    std::string message, shown;
};

TEST(ErrorBoxText, AddsAFullStopOnlyAfterCharactersThatSortAfterIt)
{
    const BoxText cases[] = {
        {"Resource BITMAP_1 not found", "Resource BITMAP_1 not found."},
        {"Invalid data type for ''", "Invalid data type for ''"},
        {"Failed to set data for 'Start Page'", "Failed to set data for 'Start Page'"},
        {"Done.", "Done."},
        {"Why!", "Why!"},
        {"path/", "path/."},
        {"x", "x."},
        {"", ""},
        {"caf\xC3\xA9", "caf\xC3\xA9."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(vcl::TApplication::ErrorBoxText(c.message), c.shown);
    }
}

}  // namespace
}  // namespace test
