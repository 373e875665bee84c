// The program's entry: the application object, its title, the main window, the message loop.
#include "Unit1.h"
#include "menu/Actions.h"

#ifdef _WIN32
#include <windows.h>
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
#else
int main()
#endif
{
    vcl::TApplication application;
    vcl::Application = &application;
    application.Title = menu::kTitle;
    try {
        vcl::CreateForm(Form1);
    } catch (const std::exception& error) {
        // The window description is part of the program: only a damaged program gets here.
        application.ShowException(error);
        return 2;
    }
    return application.Run();
}
