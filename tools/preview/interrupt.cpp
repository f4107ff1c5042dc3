/*
 * Turns a stop signal into an exception thrown where ordinary code asks for it. NoteSignal only
 * stores the number in a global flag, InterruptHandlers installs it and later restores the earlier
 * handling, and StopIfInterrupted throws when the flag is set.
 */
#include "interrupt.h"

#include <string>

namespace preview {
namespace {

volatile std::sig_atomic_t g_signal = 0;

void NoteSignal(int number)
{
    g_signal = number;
}

}  // namespace

Interrupted::Interrupted(int number)
    : std::runtime_error("interrupted by signal " + std::to_string(number) + "; nothing was written"), signal(number)
{
}

InterruptHandlers::InterruptHandlers()
{
    g_signal = 0;
    struct sigaction noting = {};
    noting.sa_handler = NoteSignal;
    // SA_RESTART lets system calls that support it resume after the signal; SA_RESETHAND restores
    // the default action after the first delivery.
    noting.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset(&noting.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], nullptr, &previous_[i]);
        if (previous_[i].sa_handler != SIG_IGN) {
            sigaction(kSignals[i], &noting, nullptr);
        }
    }
}

InterruptHandlers::~InterruptHandlers()
{
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], &previous_[i], nullptr);
    }
}

int InterruptSignal()
{
    return g_signal;
}

void StopIfInterrupted()
{
    if (g_signal != 0) {
        throw Interrupted(g_signal);
    }
}

}  // namespace preview
