#pragma once
#include <filesystem>

namespace verolune::platform {

class Shell;

// Configures the application, has its context built, creates its windows
// and runs the event loop; ends the process (0 when the last window closes,
// 101 on a fatal start-up failure) and never returns.
[[noreturn]] void run();

#ifdef VEROLUNE_TEST_HOOKS
// Test builds only: with VEROLUNE_FUMEE_ESSAI set to an image path, the main
// window's page runs a few bridge calls and reports them on standard
// output, the window is captured to that path, and SIGUSR2 closes it.
void install_smoke_hook(Shell& shell, const std::filesystem::path& home);
// Test builds only: with VEROLUNE_MARQUES_ESSAI set, the main window's start-up
// marks are printed on standard output (marks.cpp).
void install_marks_hook(Shell& shell);
#endif

}  // namespace verolune::platform
