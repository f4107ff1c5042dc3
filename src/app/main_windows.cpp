// The graphical entry point of zuvo.exe. Windows passes the command line,
// the previous-instance handle and the show state too; zuvo uses none of them.
#include "platform.h"
#include "app/run_app.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    return RunApp(instance);
}
