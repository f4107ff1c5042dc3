// The entry point of the native zuvo. It plays the part Windows' C runtime
// plays for zuvo.exe: it opens the desktop, calls the program's own
// wWinMain, and closes the desktop again.

#include <cstdio>

#include "session.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show);

int main(int argc, char**) {
    if (argc > 1) {
        std::fputs("usage: zuvo (no arguments)\n", stderr);
        return 2;
    }
    if (!port::x11::OpenSession()) {
        const std::string& failure = port::x11::Session().failure;
        std::fprintf(stderr, "zuvo: %s\n", failure.c_str());
        port::x11::CloseSession();
        return 2;
    }
    wchar_t noArguments[] = L"";
    const int result = wWinMain(port::Instance(), nullptr, noArguments, SW_SHOWDEFAULT);
    port::x11::CloseSession();
    return result;
}
