// The text form of a window description:
//   object Form1: TForm1
//     Caption = 'Orvane Skelmar'
//     BorderIcons = [biSystemMenu, biMinimize]
//     OnCreate = FormCreate
//     object Image1: TImage
//       Left = 0
//     end
//   end
#pragma once

#include <string>
#include <vector>

#include "Exceptions.h"

namespace vcl {

struct DfmValue {
    enum class Kind { Integer, String, Identifier, Set } kind = Kind::Integer;
    long long integer = 0;
    std::string text;               // String and Identifier
    std::vector<std::string> items; // Set
};

struct DfmProperty {
    std::string name;  // may be dotted: Font.Name
    DfmValue value;
    int line = 0;
};

struct DfmObject {
    std::string name;
    std::string className;
    std::vector<DfmProperty> properties;
    std::vector<DfmObject> children;
    int line = 0;
};

// The error of a description that cannot be read or bound, the same for the reader and the form:
// "Window description TFORM1, line 12: what"; a fault of no one line (line 0) names none.
EFormError DescriptionError(const std::string& resourceName, int line, const std::string& what);

// Raises EFormError naming the resource and the line for any text it cannot read.
DfmObject ParseFormDescription(const std::string& text, const std::string& resourceName);

}  // namespace vcl
