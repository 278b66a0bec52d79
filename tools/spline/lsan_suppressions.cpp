// Fontconfig keeps its caches until the process ends; what Pango asked it for
// while painting text is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
