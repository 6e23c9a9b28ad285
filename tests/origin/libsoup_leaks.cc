// libsoup 3.2 leaks its copy of the request target when it refuses a request
// head itself (soup_headers_parse_request; no code of the server runs for
// it). GLib and libsoup have no frame pointers, so only a full unwind shows
// the libsoup frame the suppression matches. Read only by sanitizer builds.
extern "C" const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}
extern "C" const char* __lsan_default_suppressions() {
  return "leak:soup_headers_parse_request\n";
}
