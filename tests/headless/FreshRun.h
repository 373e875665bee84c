// The program's state as a new run of it finds it: the headless backend reset, the unit's
// variables at their start values, no window yet, and a new application object under the
// menu's title. Shared by the headless tests' fixture and the preview's frame writer.
#pragma once

#include <memory>

#include "app/Unit1.h"
#include "menu/Actions.h"
#include "platform/headless/Headless.h"
#include "platform/vcl/Forms.h"

namespace test {

inline std::unique_ptr<vcl::TApplication> FreshRun()
{
    headless::Reset();
    States = {};
    for (auto*& s : Sheets) {
        delete s;
        s = nullptr;
    }
    SheetsLoaded = false;
    StartPageFlag = 0;
    Form1 = nullptr;
    auto app = std::make_unique<vcl::TApplication>();
    vcl::Application = app.get();
    app->Title = menu::kTitle;
    return app;
}

}  // namespace test
