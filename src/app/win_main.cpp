// The graphical entry point of zuvo, called by Windows for zuvo.exe and by
// the X11 backend for the native zuvo. The command line, the
// previous-instance handle and the show state are passed too; zuvo uses none
// of them.
#include "platform.h"
#include "app/run_app.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    return RunApp(instance);
}
