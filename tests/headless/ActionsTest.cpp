// What a release on each button starts, opens or writes, in order, with the current directory at
// each call; the exit code; the button's look afterwards.
#include "MenuFixture.h"

#include "menu/Actions.h"

namespace test {
namespace {

using menu::Disabled;
using menu::Normal;
using menu::Pressed;

const std::string kGameDir = "C:\\Games\\Orvane";

struct ActionCase {
    const char* name;
    std::function<void(MenuTest&, headless::State&)> arrange;  // before the menu starts
    menu::ButtonId button;
    std::vector<std::string> journal;  // registry writes and shell calls
    std::optional<int> exitCode;
    std::uint8_t finalState;
    std::vector<menu::ButtonId> repaintsAfterRelease;
    std::string cwdAfter;
    MouseButton mouseButton = MouseButton::Left;
};

void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }

class Action : public MenuTest, public ::testing::WithParamInterface<ActionCase> {
public:
    using MenuTest::AddBrowserKey;
    using MenuTest::Install;
};

Action& A(MenuTest& t) { return static_cast<Action&>(t); }

TEST_P(Action, RunsAsItsTableSays)
{
    const auto& c = GetParam();
    hl().shell.directories = {"d:\\", "d:\\catalog cd", "c:\\games\\orvane", "d:\\disc", "d:\\disc\\catalog cd"};
    c.arrange(*this, hl());
    Start();
    Move(Inside(c.button));
    Down(Inside(c.button), c.mouseButton);
    hl().journal.clear();
    repaints.clear();
    Up(Inside(c.button), c.mouseButton);
    EXPECT_EQ(hl().journal.Actions(), c.journal);
    EXPECT_EQ(exitCode, c.exitCode);
    if (!exitCode) {
        EXPECT_EQ(States[c.button], c.finalState);
        EXPECT_EQ(repaints, c.repaintsAfterRelease);
        EXPECT_TRUE(hl().windows.screen == ExpectedFrame());
    }
    EXPECT_EQ(hl().shell.cwd, c.cwdAfter);
    EXPECT_TRUE(hl().windows.errorBoxes.empty());
}

auto Nothing = [](MenuTest&, headless::State&) {};
auto Installed = [](MenuTest& t, headless::State&) { A(t).Install(kGameDir); };

std::string Game(const std::string& dir) { return "ShellExecute open|" + dir + "\\orvane.exe|-dev:hal||1 @" + dir; }

INSTANTIATE_TEST_SUITE_P(, Action, ::testing::Values(
    ActionCase{"PlayStartsTheGameInItsFolderAndEndsWithOne", Installed, 1,
               {"SetCurrentDir C:\\Games\\Orvane @D:\\", Game(kGameDir)}, 1, 0, {}, kGameDir},
    ActionCase{"PlayAtResult33Started", [](MenuTest& t, headless::State& s) { A(t).Install(kGameDir); s.shell.shellResults = {33}; }, 1,
               {"SetCurrentDir C:\\Games\\Orvane @D:\\", Game(kGameDir)}, 1, 0, {}, kGameDir},
    ActionCase{"PlayAtResult32FailedAndStaysInTheGameFolder", [](MenuTest& t, headless::State& s) { A(t).Install(kGameDir); s.shell.shellResults = {32}; }, 1,
               {"SetCurrentDir C:\\Games\\Orvane @D:\\", Game(kGameDir)}, std::nullopt, Normal, {1}, kGameDir},
    ActionCase{"PlayKeepsADoubledBackslash", [](MenuTest& t, headless::State& s) { A(t).Install(kGameDir + "\\"); s.shell.shellResults = {2}; }, 1,
               {"SetCurrentDir C:\\Games\\Orvane\\ @D:\\", "ShellExecute open|C:\\Games\\Orvane\\\\orvane.exe|-dev:hal||1 @C:\\Games\\Orvane\\"},
               std::nullopt, Normal, {1}, kGameDir + "\\"},
    ActionCase{"PlayInAMissingFolderStaysWhereItWas", [](MenuTest& t, headless::State& s) { A(t).Install("E:\\Nowhere"); s.shell.shellResults = {2}; }, 1,
               {"SetCurrentDir E:\\Nowhere @D:\\", "ShellExecute open|E:\\Nowhere\\orvane.exe|-dev:hal||1 @D:\\"},
               std::nullopt, Normal, {1}, "D:\\"},
    ActionCase{"DisabledPlayStillLooksUpAndChangesDirectory", Nothing, 1,
               {"SetCurrentDir  @D:\\"}, std::nullopt, Disabled, {}, "D:\\"},
    ActionCase{"InstallStartsSetupAndEndsWithZero", Nothing, 2, {"WinExec setup.exe|5 @D:\\"}, 0, 0, {}, "D:\\"},
    ActionCase{"InstallAtResult32Started", [](MenuTest&, headless::State& s) { s.shell.execResults = {32}; }, 2,
               {"WinExec setup.exe|5 @D:\\"}, 0, 0, {}, "D:\\"},
    ActionCase{"InstallAtResult31Failed", [](MenuTest&, headless::State& s) { s.shell.execResults = {31}; }, 2,
               {"WinExec setup.exe|5 @D:\\"}, std::nullopt, Normal, {2}, "D:\\"},
    ActionCase{"DisabledInstallDoesNothing", Installed, 2, {}, std::nullopt, Disabled, {}, "D:\\"},
    ActionCase{"UninstallStartsTheSameSetup", Installed, 3, {"WinExec setup.exe|5 @D:\\"}, 0, 0, {}, "D:\\"},
    ActionCase{"DisabledUninstallDoesNothing", Nothing, 3, {}, std::nullopt, Disabled, {}, "D:\\"},
    ActionCase{"ExitEndsWithZero", Nothing, 5, {}, 0, 0, {}, "D:\\"},
    ActionCase{"DemosOpensTheHelpFile", Nothing, 4, {"ShellExecute open|demki\\index.chm|||1 @D:\\"}, std::nullopt, Normal, {4}, "D:\\"},
    ActionCase{"DemosIgnoresAFailure", [](MenuTest&, headless::State& s) { s.shell.shellResults = {2}; }, 4,
               {"ShellExecute open|demki\\index.chm|||1 @D:\\"}, std::nullopt, Normal, {4}, "D:\\"},
    ActionCase{"ArtBookOpensThePdf", Nothing, 9, {"ShellExecute open|Art Book.pdf|||1 @D:\\"}, std::nullopt, Normal, {9}, "D:\\"},
    ActionCase{"ARightReleaseRunsTheActionToo", Nothing, 9, {"ShellExecute open|Art Book.pdf|||1 @D:\\"}, std::nullopt, Normal, {9}, "D:\\",
               MouseButton::Right},
    ActionCase{"ShopFromADriveRootAddsNoSecondBackslash", Nothing, 6,
               {"GetCurrentDir @D:\\", "SetCurrentDir D:\\catalog cd\\ @D:\\", "ShellExecute open|Kestlow.exe|||1 @D:\\catalog cd\\",
                "SetCurrentDir D:\\ @D:\\catalog cd\\"}, std::nullopt, Normal, {6}, "D:\\"},
    ActionCase{"ShopFromAFolderAddsTheBackslash", [](MenuTest&, headless::State& s) { s.shell.cwd = "D:\\Disc"; }, 6,
               {"GetCurrentDir @D:\\Disc", "SetCurrentDir D:\\Disc\\catalog cd\\ @D:\\Disc", "ShellExecute open|Kestlow.exe|||1 @D:\\Disc\\catalog cd\\",
                "SetCurrentDir D:\\Disc\\ @D:\\Disc\\catalog cd\\"}, std::nullopt, Normal, {6}, "D:\\Disc\\"},
    ActionCase{"ShopWithoutItsFolderLooksInTheCurrentOne", [](MenuTest&, headless::State& s) { s.shell.cwd = "D:\\Disc"; s.shell.directories.erase("d:\\disc\\catalog cd"); s.shell.shellResults = {2}; }, 6,
               {"GetCurrentDir @D:\\Disc", "SetCurrentDir D:\\Disc\\catalog cd\\ @D:\\Disc", "ShellExecute open|Kestlow.exe|||1 @D:\\Disc",
                "SetCurrentDir D:\\Disc\\ @D:\\Disc"}, std::nullopt, Normal, {6}, "D:\\Disc\\"},
    ActionCase{"ShopWithAnUnreadableDirectoryStaysPut", [](MenuTest&, headless::State& s) { s.shell.cwdUnreadable = true; }, 6,
               {"GetCurrentDir @D:\\", "ShellExecute open|Kestlow.exe|||1 @D:\\"}, std::nullopt, Normal, {6}, "D:\\"},
    ActionCase{"WebsiteWithTheBoxEmptyOnlyOpensTheShortcut", [](MenuTest& t, headless::State&) { A(t).AddBrowserKey(); }, 7,
               {"ShellExecute open|ironmoss.url|||1 @D:\\"}, std::nullopt, Normal, {7}, "D:\\"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuTest, ShopReadsALongDirectoryWhole)
{
    std::string deep = "D:";
    while (deep.size() < 600) deep += "\\a folder with a long name";
    hl().shell.cwd = deep;
    hl().shell.directories = {platform::LowerAscii(deep), platform::LowerAscii(deep + "\\catalog cd")};
    Start();
    Click(Inside(6));
    const auto calls = ShellCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].file, deep + "\\catalog cd\\");
    EXPECT_EQ(calls[2].cwd, deep + "\\catalog cd\\");
    EXPECT_EQ(hl().shell.cwd, deep + "\\");
}

TEST_F(MenuTest, AfterAFailedPlayTheDocumentsAreLookedForInTheGameFolder)
{
    Install(kGameDir);
    hl().shell.directories.insert("c:\\games\\orvane");
    hl().shell.directories.insert("c:\\games\\orvane\\catalog cd");
    hl().shell.shellResults = {2};
    Start();
    Click(Inside(1));
    Click(Inside(4));
    Click(Inside(6));
    const auto calls = ShellCalls();
    // Play's change and launch, Demos' launch, Shop's read, change, launch and change back.
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[2].cwd, kGameDir);  // Demos
    EXPECT_EQ(calls[5].cwd, kGameDir + "\\catalog cd\\");  // Shop
    EXPECT_EQ(hl().shell.cwd, kGameDir + "\\");
}

TEST_F(MenuTest, PlayStopsAtAnUnreadableInstallationValue)
{
    SetInstallValue(platform::kRegDword, {1, 0, 0, 0});
    Start();
    hl().windows.errorBoxes.clear();
    hl().journal.clear();
    Click(Inside(1));
    EXPECT_TRUE(hl().journal.Actions().empty());
    ASSERT_EQ(hl().windows.errorBoxes.size(), 1u);
    EXPECT_EQ(hl().windows.errorBoxes[0].text, "Invalid data type for ''");
    EXPECT_FALSE(exitCode);
}

TEST_F(MenuTest, TheTickBoxTogglesAndADoubleClickLeavesItAsItWas)
{
    Start();
    repaints.clear();
    Click(Inside(8));
    EXPECT_EQ(StartPageFlag, 1);
    EXPECT_EQ(States[8], Pressed);
    Click(Inside(8));
    EXPECT_EQ(StartPageFlag, 0);
    EXPECT_EQ(States[8], Normal);
    EXPECT_EQ(repaints, (std::vector<menu::ButtonId>{8, 8}));
    Down(Inside(8));
    Up(Inside(8));
    Down(Inside(8), MouseButton::Left, true);
    Up(Inside(8));
    EXPECT_EQ(StartPageFlag, 0);
    EXPECT_EQ(States[8], Normal);
    // Released anywhere after a left press on it, it still toggles.
    Down(Inside(8));
    Up(kOutside);
    EXPECT_EQ(StartPageFlag, 1);
    EXPECT_TRUE(hl().windows.screen == ExpectedFrame());
    EXPECT_TRUE(hl().journal.Of({"SetValue"}).empty());
}

TEST_F(MenuTest, WebsiteWithTheBoxTickedWritesTheStartPageFirst)
{
    AddBrowserKey();
    Start();
    Click(Inside(8));
    hl().journal.clear();
    Click(Inside(7));
    EXPECT_EQ(hl().journal.Actions(), (std::vector<std::string>{"SetValue Start Page", "ShellExecute open|ironmoss.url|||1 @D:\\"}));
    const auto* value = hl().registry.FindValue(platform::kHkeyCurrentUser, "Software\\Microsoft\\Internet Explorer\\Main", "Start Page");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->type, platform::kRegSz);
    const std::string address = ORVANE_TEST_START_PAGE;  // the build's setting, in the program's resource
    std::vector<std::uint8_t> expected(address.begin(), address.end());
    expected.push_back(0);
    EXPECT_EQ(value->data, expected);
    // The key is opened for setting a value and nothing more, and closed again.
    const auto opens = hl().journal.Of({"OpenKey"});
    ASSERT_FALSE(opens.empty()) << "the browser's key was never opened";
    const auto open = opens.back();
    EXPECT_EQ(open.root, platform::kHkeyCurrentUser);
    EXPECT_EQ(open.file, "Software\\Microsoft\\Internet Explorer\\Main");
    EXPECT_EQ(open.access, platform::kKeySetValue);
    EXPECT_EQ(hl().registry.OpenHandles(), 0u);
    EXPECT_EQ(States[7], Normal);
    EXPECT_EQ(StartPageFlag, 1);
    // Written again at every release while the box is ticked.
    Click(Inside(7));
    EXPECT_EQ(hl().journal.Of({"SetValue"}).size(), 2u);
}

std::vector<std::uint8_t> StartPageResource(const std::string& text, std::size_t size = 256)
{
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.resize(size, 0);
    return bytes;
}

TEST_F(MenuTest, WebsiteWritesTheAddressItsProgramCarries)
{
    // A branded program: the kit rewrote the resource, nothing else.
    hl().resources.overrides["RCDATA/STARTPAGE"] = StartPageResource("https://www.example.org/shop/");
    AddBrowserKey();
    Start();
    Click(Inside(8));
    Click(Inside(7));
    const auto* value = hl().registry.FindValue(platform::kHkeyCurrentUser, "Software\\Microsoft\\Internet Explorer\\Main", "Start Page");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->type, platform::kRegSz);
    const std::string written(value->data.begin(), value->data.end());
    EXPECT_EQ(written, std::string("https://www.example.org/shop/\0", 30));
    // The longest address the resource holds: 255 characters and its zero.
    const std::string longest = "http://www.example.org/" + std::string(231, 'a') + "/";
    ASSERT_EQ(longest.size(), 255u);
    hl().resources.overrides["RCDATA/STARTPAGE"] = StartPageResource(longest);
    Click(Inside(7));
    value = hl().registry.FindValue(platform::kHkeyCurrentUser, "Software\\Microsoft\\Internet Explorer\\Main", "Start Page");
    EXPECT_EQ(std::string(value->data.begin(), value->data.end()), longest + std::string(1, '\0'));
    EXPECT_TRUE(hl().windows.errorBoxes.empty());
}

struct DamagedAddress {
    const char* name;
    std::optional<std::vector<std::uint8_t>> content;  // nothing: missing
    std::string box;
};

void PrintTo(const DamagedAddress& c, std::ostream* os) { *os << c.name; }

class DamagedStartPage : public MenuTest, public ::testing::WithParamInterface<DamagedAddress> {};

TEST_P(DamagedStartPage, IsReportedAndNothingIsWrittenOrOpened)
{
    hl().resources.overrides["RCDATA/STARTPAGE"] = GetParam().content;
    AddBrowserKey();
    Start();
    EXPECT_TRUE(hl().windows.errorBoxes.empty()) << "the address is read when it is written";
    Click(Inside(8));
    hl().journal.clear();
    Click(Inside(7));
    ASSERT_EQ(hl().windows.errorBoxes.size(), 1u);
    EXPECT_EQ(hl().windows.errorBoxes[0].caption, "Orvane Skelmar");
    EXPECT_EQ(hl().windows.errorBoxes[0].text, GetParam().box);
    EXPECT_TRUE(hl().journal.Actions().empty()) << "no registry write, the shortcut not opened";
    EXPECT_EQ(hl().registry.FindValue(platform::kHkeyCurrentUser, "Software\\Microsoft\\Internet Explorer\\Main", "Start Page"), nullptr);
    EXPECT_EQ(hl().registry.OpenHandles(), 0u);
    // Without the tick the website still opens: the address is not needed.
    Click(Inside(8));
    hl().journal.clear();
    Click(Inside(7));
    EXPECT_EQ(hl().journal.Actions(), (std::vector<std::string>{"ShellExecute open|ironmoss.url|||1 @D:\\"}));
}

std::vector<std::uint8_t> With(std::vector<std::uint8_t> bytes, std::size_t at, std::uint8_t value)
{
    bytes.at(at) = value;
    return bytes;
}

const std::string kDamaged = "Resource STARTPAGE is not a valid website address: ";

INSTANTIATE_TEST_SUITE_P(, DamagedStartPage,
    ::testing::Values(
        DamagedAddress{"Missing", std::nullopt, "Resource STARTPAGE not found."},
        DamagedAddress{"Empty", std::vector<std::uint8_t>{}, kDamaged + "it is 0 bytes, not 256."},
        DamagedAddress{"CutShort", StartPageResource("http://www.example.com/", 255), kDamaged + "it is 255 bytes, not 256."},
        DamagedAddress{"TooLong", StartPageResource("http://www.example.com/", 257), kDamaged + "it is 257 bytes, not 256."},
        DamagedAddress{"NoZero", StartPageResource(std::string(256, 'a')), kDamaged + "the address has no zero after it."},
        DamagedAddress{"AllZero", StartPageResource(""), kDamaged + "it is not an http:// or https:// address ending with a slash."},
        DamagedAddress{"BytesAfterTheZero", With(StartPageResource("http://www.example.com/"), 200, 'x'),
                       kDamaged + "the bytes after the address are not all zero."},
        DamagedAddress{"NotAscii", StartPageResource("http://www.br\xc3\xa4mblewick.net/"),
                       kDamaged + "the address holds a character no address may hold."},
        DamagedAddress{"Blank", StartPageResource("http://www.example.com/a b/"),
                       kDamaged + "the address holds a character no address may hold."},
        DamagedAddress{"Quote", StartPageResource("http://www.example.com/\"/"),
                       kDamaged + "the address holds a character no address may hold."},
        DamagedAddress{"NoScheme", StartPageResource("www.example.com/"),
                       kDamaged + "it is not an http:// or https:// address ending with a slash."},
        DamagedAddress{"NoHost", StartPageResource("https:///"),
                       kDamaged + "it is not an http:// or https:// address ending with a slash."},
        DamagedAddress{"NoFinalSlash", StartPageResource("http://www.example.com"),
                       kDamaged + "it is not an http:// or https:// address ending with a slash."}));

TEST_F(MenuTest, WebsiteWithTheBrowserKeyMissingReportsAndOpensNothing)
{
    Start();
    Click(Inside(8));
    hl().journal.clear();
    Move(Inside(7));
    Down(Inside(7));
    Up(Inside(7));
    ASSERT_EQ(hl().windows.errorBoxes.size(), 1u);
    EXPECT_EQ(hl().windows.errorBoxes[0].caption, "Orvane Skelmar");
    EXPECT_EQ(hl().windows.errorBoxes[0].text, "Failed to set data for 'Start Page'");
    EXPECT_TRUE(hl().journal.Actions().empty()) << "the shortcut is not opened";
    EXPECT_FALSE(hl().registry.KeyExists(platform::kHkeyCurrentUser, "Software\\Microsoft\\Internet Explorer\\Main"));
    EXPECT_EQ(StartPageFlag, 1);
    EXPECT_EQ(States[8], Pressed);
    EXPECT_EQ(States[7], Pressed);
    EXPECT_TRUE(hl().windows.screen == ExpectedFrame());
    Move(kBackground);
    EXPECT_EQ(States[7], Normal);
}

}  // namespace
}  // namespace test

namespace test {
namespace {

TEST_F(MenuTest, AGreyedPlayStillEntersAGameInstalledSinceTheLastRefresh)
{
    hl().shell.directories.insert("c:\\games\\orvane");
    Start();
    Install(kGameDir);  // installed while the menu is open; no movement over the background yet
    repaints.clear();
    hl().journal.clear();
    Down(Inside(1));
    Up(Inside(1));
    EXPECT_EQ(hl().journal.Actions(), (std::vector<std::string>{"SetCurrentDir C:\\Games\\Orvane @D:\\"}));
    EXPECT_EQ(hl().shell.cwd, kGameDir);
    EXPECT_EQ(States[1], menu::Disabled);
    EXPECT_TRUE(repaints.empty());
    EXPECT_FALSE(exitCode);
}

}  // namespace
}  // namespace test

namespace test {
namespace {

// What a release on each button starts, with which call and arguments, from which folder, and how
// the menu then ends, written out for a launch that succeeds and for one that fails. The expected
// values are literals, not the model's release table, so that a row changed there shows here.
struct ReleaseExpectation {
    const char* name;
    menu::ButtonId id;
    Pt at;           // a point of the button, away from its neighbours
    bool installed;  // the game recorded, so that the button is usable
    std::vector<std::string> journal;  // registry writes and shell calls, with the folder of each
    std::optional<int> exitIfStarted, exitIfFailed;
    std::uint8_t stateAfter;  // when the menu stays open
    std::string cwdAfter;
};

void PrintTo(const ReleaseExpectation& c, std::ostream* os) { *os << c.name; }

const ReleaseExpectation kReleaseTable[] = {
    {"Play", 1, {348, 83}, true,
     {"SetCurrentDir C:\\Games\\Orvane @D:\\", "ShellExecute open|C:\\Games\\Orvane\\orvane.exe|-dev:hal||1 @C:\\Games\\Orvane"},
     1, std::nullopt, Normal, "C:\\Games\\Orvane"},
    {"Install", 2, {370, 115}, false, {"WinExec setup.exe|5 @D:\\"}, 0, std::nullopt, Normal, "D:\\"},
    {"Uninstall", 3, {361, 144}, true, {"WinExec setup.exe|5 @D:\\"}, 0, std::nullopt, Normal, "D:\\"},
    {"Demos", 4, {343, 173}, false, {"ShellExecute open|demki\\index.chm|||1 @D:\\"}, std::nullopt, std::nullopt, Normal, "D:\\"},
    {"Exit", 5, {340, 204}, false, {}, 0, 0, Normal, "D:\\"},
    {"Shop", 6, {368, 233}, false,
     {"GetCurrentDir @D:\\", "SetCurrentDir D:\\catalog cd\\ @D:\\", "ShellExecute open|Kestlow.exe|||1 @D:\\catalog cd\\",
      "SetCurrentDir D:\\ @D:\\catalog cd\\"},
     std::nullopt, std::nullopt, Normal, "D:\\"},
    {"Website", 7, {309, 258}, false, {"ShellExecute open|ironmoss.url|||1 @D:\\"}, std::nullopt, std::nullopt, Normal, "D:\\"},
    {"StartPage", 8, {446, 268}, false, {}, std::nullopt, std::nullopt, Pressed, "D:\\"},
    {"ArtBook", 9, {61, 266}, false, {"ShellExecute open|Art Book.pdf|||1 @D:\\"}, std::nullopt, std::nullopt, Normal, "D:\\"},
};

class ReleaseTable : public MenuTest, public ::testing::WithParamInterface<std::tuple<ReleaseExpectation, bool>> {};

TEST_P(ReleaseTable, TheWindowDoesWhatTheTableSays)
{
    const ReleaseExpectation& row = std::get<0>(GetParam());
    const bool started = std::get<1>(GetParam());
    if (row.installed) Install(kGameDir);
    hl().shell.directories = {"d:\\", "d:\\catalog cd", "c:\\games\\orvane"};
    hl().shell.shellResults = {started ? 33 : 32};  // ShellExecute: started above 32
    hl().shell.execResults = {started ? 32u : 31u};  // WinExec: started above 31
    Start();
    hl().journal.clear();
    Click(row.at);
    EXPECT_EQ(hl().journal.Actions(), row.journal);
    EXPECT_EQ(exitCode, started ? row.exitIfStarted : row.exitIfFailed);
    if (!exitCode) {
        EXPECT_EQ(States[row.id], row.stateAfter);
        EXPECT_TRUE(hl().windows.screen == ExpectedFrame());
    }
    EXPECT_EQ(hl().shell.cwd, row.cwdAfter);
    EXPECT_TRUE(hl().windows.errorBoxes.empty());
}

INSTANTIATE_TEST_SUITE_P(, ReleaseTable, ::testing::Combine(::testing::ValuesIn(kReleaseTable), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Started" : "Failed");
                         });

}  // namespace
}  // namespace test
