// The installation-directory lookup and the availability refresh over every registry outcome.
#include "MenuFixture.h"

#include <algorithm>

namespace test {
namespace {

using menu::Disabled;
using menu::Normal;
using menu::Pressed;
using platform::kRegBinary;
using platform::kRegDword;
using platform::kRegExpandSz;
using platform::kRegMultiSz;
using platform::kRegSz;

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

struct LookupCase {
    const char* name;
    std::function<void(MenuTest&, headless::Registry&)> arrange;
    std::string installDir;  // when no error
    std::string error;       // the error box's text; empty for none
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class Lookup : public MenuTest, public ::testing::WithParamInterface<LookupCase> {
public:
    using MenuTest::Install;
    using MenuTest::SetInstallValue;
};

const std::vector<std::uint8_t> kNotInstalled{Disabled, Normal, Disabled, Normal, Normal, Normal, Normal, Normal, Normal};
const std::vector<std::uint8_t> kInstalled{Normal, Disabled, Normal, Normal, Normal, Normal, Normal, Normal, Normal};

TEST_P(Lookup, GivesTheDirectoryOrTheExactError)
{
    GetParam().arrange(*this, hl().registry);
    if (GetParam().error.empty()) {
        EXPECT_EQ(ReadInstallDir(), GetParam().installDir);
        Start();
        EXPECT_TRUE(hl().windows.errorBoxes.empty());
        EXPECT_EQ(StatesNow(), GetParam().installDir.empty() ? kNotInstalled : kInstalled);
    } else {
        try {
            ReadInstallDir();
            ADD_FAILURE() << "no error";
        } catch (const vcl::ERegistryException& e) {
            EXPECT_EQ(std::string(e.what()), GetParam().error);
        }
        Start();
        ASSERT_EQ(hl().windows.errorBoxes.size(), 1u);
        EXPECT_EQ(hl().windows.errorBoxes[0].caption, "Orvane Skelmar");
        EXPECT_EQ(hl().windows.errorBoxes[0].text, GetParam().error);  // ends with a quote: no full stop
        // The activation stopped in its refresh: every state still Unset, nothing painted.
        EXPECT_EQ(StatesNow(), std::vector<std::uint8_t>(9, menu::Unset));
        EXPECT_TRUE(repaints.empty());
        EXPECT_FALSE(SheetsLoaded);
        // Every refresh fails the same way and keeps the states.
        Move(kBackground);
        EXPECT_EQ(hl().windows.errorBoxes.size(), 2u);
        EXPECT_EQ(StatesNow(), std::vector<std::uint8_t>(9, menu::Unset));
    }
    EXPECT_EQ(hl().registry.OpenHandles(), 0u) << "a key was left open";
}

INSTANTIATE_TEST_SUITE_P(, Lookup, ::testing::Values(
    LookupCase{"MissingKey", [](MenuTest&, headless::Registry&) {}, "", ""},
    LookupCase{"MissingValue", [](MenuTest&, headless::Registry& r) {
        r.SetValueOf(platform::kHkeyLocalMachine, "Software\\Quorvel Games\\orvane", "Version", kRegSz, Bytes("1.0")); }, "", ""},
    LookupCase{"EmptyData", [](MenuTest& t, headless::Registry&) { static_cast<Lookup&>(t).SetInstallValue(kRegSz, {}); }, "", ""},
    LookupCase{"LoneNul", [](MenuTest& t, headless::Registry&) { static_cast<Lookup&>(t).SetInstallValue(kRegSz, {0}); }, "", ""},
    LookupCase{"Plain", [](MenuTest& t, headless::Registry&) { static_cast<Lookup&>(t).Install("C:\\Games\\Orvane"); }, "C:\\Games\\Orvane", ""},
    LookupCase{"NoTerminatingNul", [](MenuTest& t, headless::Registry&) { static_cast<Lookup&>(t).SetInstallValue(kRegSz, Bytes("C:\\G")); }, "C:\\G", ""},
    LookupCase{"EmbeddedNul", [](MenuTest& t, headless::Registry&) {
        static_cast<Lookup&>(t).SetInstallValue(kRegSz, {'C', ':', 0, 'X', 0}); }, "C:", ""},
    LookupCase{"Blanks", [](MenuTest& t, headless::Registry&) { static_cast<Lookup&>(t).Install("   "); }, "   ", ""},
    LookupCase{"ExpandUnexpanded", [](MenuTest& t, headless::Registry&) {
        static_cast<Lookup&>(t).SetInstallValue(kRegExpandSz, Bytes(std::string("%ProgramFiles%\\Orvane") + '\0')); }, "%ProgramFiles%\\Orvane", ""},
    LookupCase{"DwordOfSizeZero", [](MenuTest& t, headless::Registry&) { static_cast<Lookup&>(t).SetInstallValue(kRegDword, {}); }, "", ""},
    LookupCase{"BinaryOfSizeZero", [](MenuTest& t, headless::Registry&) { static_cast<Lookup&>(t).SetInstallValue(kRegBinary, {}); }, "", ""},
    LookupCase{"Dword", [](MenuTest& t, headless::Registry&) { static_cast<Lookup&>(t).SetInstallValue(kRegDword, {1, 0, 0, 0}); }, "", "Invalid data type for ''"},
    LookupCase{"Binary", [](MenuTest& t, headless::Registry&) { static_cast<Lookup&>(t).SetInstallValue(kRegBinary, {0x43}); }, "", "Invalid data type for ''"},
    LookupCase{"MultiSz", [](MenuTest& t, headless::Registry&) { static_cast<Lookup&>(t).SetInstallValue(kRegMultiSz, {'a', 0, 0}); }, "", "Invalid data type for ''"},
    LookupCase{"SecondQueryFails", [](MenuTest& t, headless::Registry& r) {
        static_cast<Lookup&>(t).Install("C:\\Games\\Orvane"); r.failDataQuery = true; }, "", "Failed to get data for ''"},
    // A standard user is refused all access to the machine's keys; reading is enough.
    LookupCase{"AllAccessRefused", [](MenuTest& t, headless::Registry& r) {
        static_cast<Lookup&>(t).Install("C:\\Games\\Orvane"); r.refuseAllAccess = true; }, "C:\\Games\\Orvane", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuTest, TheLookupAsksForReadAccessOnly)
{
    Install("C:\\Games\\Orvane");
    ReadInstallDir();
    const auto opens = hl().journal.Of({"OpenKey"});
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].root, platform::kHkeyLocalMachine);
    EXPECT_EQ(opens[0].file, "Software\\Quorvel Games\\orvane");
    EXPECT_EQ(opens[0].access, platform::kKeyRead);
}

TEST_F(MenuTest, AFixedValueIsPickedUpByTheNextBackgroundMovement)
{
    SetInstallValue(kRegDword, {1, 0, 0, 0});
    Start();
    Move(Inside(2));  // an Unset button still reacts
    EXPECT_EQ(States[2], menu::Hover);
    Install("C:\\Games\\Orvane");
    repaints.clear();
    Move(kBackground);
    EXPECT_EQ(StatesNow(), kInstalled);
    EXPECT_EQ(repaints, (std::vector<menu::ButtonId>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(hl().windows.screen == ExpectedFrame());
}

TEST_F(MenuTest, BehindTheActivationsErrorBoxTheWindowShowsItsBackground)
{
    SetInstallValue(kRegDword, {1, 0, 0, 0});
    bool backgroundShown = false;
    hl().windows.onErrorBox = [&](const headless::Windows::Box&) {
        const auto& normal = Sheet(menu::Normal);
        const auto& screen = hl().windows.screen;
        backgroundShown = screen.size() == std::size_t(normal.Width()) * normal.Height() &&
                          std::equal(screen.begin(), screen.end(), normal.Data());
    };
    Start();
    ASSERT_EQ(hl().windows.errorBoxes.size(), 1u);
    EXPECT_TRUE(backgroundShown) << "the window is painted before the box shows, not after it closes";
}

TEST_F(MenuTest, RefreshRepaintsOnlyWhatChanged)
{
    Start();
    repaints.clear();
    Move(kBackground);
    EXPECT_TRUE(repaints.empty());
    Move(Inside(2));
    repaints.clear();
    Move(kBackground);
    EXPECT_EQ(repaints, std::vector<menu::ButtonId>{2});
    Install("C:\\Games\\Orvane");
    repaints.clear();
    Move(kBackground);
    EXPECT_EQ(repaints, (std::vector<menu::ButtonId>{1, 2, 3}));
}

}  // namespace
}  // namespace test
