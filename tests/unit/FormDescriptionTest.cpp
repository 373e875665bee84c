// The window description reader and the binding of its events, against damaged descriptions.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/Unit1.h"
#include "platform/headless/Headless.h"
#include "platform/vcl/FormDescription.h"

namespace {

std::string Description()
{
    std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/res/TFORM1.dfm");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(FormDescription, ReadsPropertiesSetsAndStrings)
{
    const auto root = vcl::ParseFormDescription(
        "object F: TF\n  Caption = 'It''s'#33\n  BorderIcons = [biSystemMenu, biMinimize]\n  Font.Height = -15\n"
        "  object I: TImage\n    AutoSize = True\n  end\nend\n", "T");
    EXPECT_EQ(root.name, "F");
    ASSERT_EQ(root.properties.size(), 3u);
    EXPECT_EQ(root.properties[0].value.text, "It's!");
    EXPECT_EQ(root.properties[1].value.items, (std::vector<std::string>{"biSystemMenu", "biMinimize"}));
    EXPECT_EQ(root.properties[2].name, "Font.Height");
    EXPECT_EQ(root.properties[2].value.integer, -15);
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(root.children[0].properties[0].value.text, "True");
}

struct Damage {
    const char* name;
    std::string from, to;
    std::string message;  // a part of the error's text
};

void PrintTo(const Damage& c, std::ostream* os) { *os << c.name; }

class DamagedDescription : public ::testing::TestWithParam<Damage> {
protected:
    void SetUp() override
    {
        headless::Reset();
        Sheets = {};
    }
};

TEST_P(DamagedDescription, StopsStartUpWithAClearMessage)
{
    const std::string text = Replace(Description(), GetParam().from, GetParam().to);
    headless::Get().resources.overrides["RCDATA/TFORM1"] = std::vector<std::uint8_t>(text.begin(), text.end());
    try {
        TForm1 form;
        ADD_FAILURE() << "the description was accepted";
    } catch (const vcl::Exception& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(, DamagedDescription, ::testing::Values(
    Damage{"UnknownHandler", "OnMouseUp = Image4MouseUp", "OnMouseUp = Image4MouseClick",
           "names Image4MouseClick, which TForm1 does not have"},
    Damage{"HandlerOfTheWrongKind", "OnMouseUp = Image4MouseUp", "OnMouseUp = Image4MouseMove",
           "Image4MouseMove is not a handler of the kind OnMouseUp needs"},
    Damage{"UnknownProperty", "    AutoSize = True", "    Stretch = True", "unknown property Stretch of Image1"},
    Damage{"UnknownFormProperty", "  Scaled = False", "  WindowState = wsMaximized", "unknown property WindowState"},
    Damage{"UnknownField", "object Image7: TImage", "object Image77: TImage", "TForm1 has no field Image77"},
    Damage{"UnknownClass", "object Image7: TImage", "object Image7: TButton", "unknown class TButton"},
    Damage{"OtherFormClass", "object Form1: TForm1", "object Form1: TForm2", "line 1: Form1 is of class TForm2, not TForm1"},
    Damage{"Unterminated", "Caption = 'Orvane Skelmar'", "Caption = 'Orvane Skelmar", "line 6: unterminated string"},
    Damage{"MissingEnd", "    OnMouseUp = Image10MouseUp\n  end\nend\n", "    OnMouseUp = Image10MouseUp\n  end\n", "ends inside object Form1"},
    Damage{"NumberOutOfRange", "ClientWidth = 460", "ClientWidth = 99999999", "ClientWidth needs a whole number"},
    Damage{"WiderThanAScreen", "ClientWidth = 460", "ClientWidth = 16384", "ClientWidth needs a whole number from 1 to 7680"},
    Damage{"HigherThanAScreen", "ClientHeight = 289", "ClientHeight = 4321", "ClientHeight needs a whole number from 1 to 4320"},
    Damage{"HugeNumber", "ClientWidth = 460", "ClientWidth = 99999999999999999999", "number too large"},
    Damage{"NoValue", "ClientWidth = 460", "ClientWidth =", "line 9: a name was expected"},
    Damage{"Twice", "object Image8: TImage", "object Image7: TImage", "line 85: the control Image7 is named twice"},
    // The window's handlers reach every control through its field: one left out is refused here,
    // and not found as a null control by the first repaint.
    Damage{"MissingControl",
           "  object Image7: TImage\n    Left = 0\n    Top = 335\n    Width = 129\n    Height = 50\n"
           "    OnMouseMove = Image7MouseMove\n    OnMouseDown = Image7MouseDown\n    OnMouseUp = Image7MouseUp\n  end\n",
           "", "Window description TFORM1: the control Image7 of TForm1 is missing"},
    Damage{"UnsupportedColour", "Color = clBtnFace", "Color = clRed", "line 9: Color clRed is not a supported colour"},
    Damage{"NumberAsColour", "Color = clBtnFace", "Color = 255", "Color 255 is not a supported colour"}),
    [](const auto& info) { return std::string(info.param.name); });

// The client area may be as large as the largest screens made, and not a pixel more.
TEST(FormDescription, TakesTheLargestClientAreaAndRefusesOnePixelMore)
{
    const struct {
        const char* property;
        const char* stored;  // the line as the description has it
        int value;
        bool accepted;
    } rows[] = {
        {"ClientWidth", "ClientWidth = 460", 7680, true}, {"ClientWidth", "ClientWidth = 460", 7681, false},
        {"ClientHeight", "ClientHeight = 289", 4320, true}, {"ClientHeight", "ClientHeight = 289", 4321, false},
        {"ClientWidth", "ClientWidth = 460", 1, true}, {"ClientWidth", "ClientWidth = 460", 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.property) + " = " + std::to_string(row.value));
        headless::Reset();
        const std::string text = Replace(Description(), row.stored, std::string(row.property) + " = " + std::to_string(row.value));
        headless::Get().resources.overrides["RCDATA/TFORM1"] = std::vector<std::uint8_t>(text.begin(), text.end());
        try {
            TForm1 form;
            EXPECT_TRUE(row.accepted) << "accepted";
            EXPECT_EQ(row.property == std::string("ClientWidth") ? form.ClientWidth : form.ClientHeight, row.value);
        } catch (const vcl::EFormError& e) {
            EXPECT_FALSE(row.accepted) << e.what();
            EXPECT_NE(std::string(e.what()).find(std::string(row.property) + " needs a whole number"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
