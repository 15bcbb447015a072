#pragma once
#include <filesystem>

namespace verolune::platform {

class Shell;

// Configures the application, has its context built, creates its windows
// and runs the event loop; ends the process (0 when the last window closes,
// 101 on a fatal start-up failure) and never returns.
[[noreturn]] void run();

// Before the toolkit starts, while the process has no other thread: where
// the X server offers no direct rendering, GL in this process could only be
// a software rasterizer, and this process never draws with it (the pages are
// drawn without compositing there; see software_gl_only). Loading it anyway
// maps and relocates the whole GL stack with its shader compiler, some 25 MB
// and a few hundred ms of processor at every start. The toolkit is told not
// to look for GL, and the web view's side here finds no EGL: the vendor
// list is emptied. Both are given back once the web context is made, so
// that the web processes, which need their own EGL display, and the
// programs the opener starts get the environment as it was. A list or
// toolkit setting the user gave is kept.
void keep_software_gl_out();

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
