// For the sanitizer build: the leak checker's list of memory that libraries under SDL keep
// until the process ends by design, not by mistake of ours. SDL's session-bus connection
// (libdbus, which must not be shut down in a library) and Mesa's OpenGL driver state (its
// driver modules are unloaded by then, so the list names the GLX library that loaded them).
// Compiled into each program that links vorintro_live, as the checker looks the list up in
// the program itself.
#if defined(__SANITIZE_ADDRESS__)
// The driver's frames have no frame pointers: only the slow unwinder finds the GLX library
// under them.
extern "C" const char* __lsan_default_options() {
  return "fast_unwind_on_malloc=0:print_suppressions=0";
}

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:libEGL_mesa.so\n";
}
#endif
