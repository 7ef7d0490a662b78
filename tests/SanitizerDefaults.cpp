// Defaults that AddressSanitizer and LeakSanitizer read at start-up, so that
// every test program behaves the same whether ctest or a person starts it.

extern "C" {

const char* __asan_default_options() { return "detect_leaks=1"; }

// Allocations that system libraries keep for the life of the process.
const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\n"
         "leak:libdbus\n"
         "leak:libglib\n"
         "leak:libgobject\n";
}

}
