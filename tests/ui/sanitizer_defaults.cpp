// What the sanitizers should not report in the window's tests. Only the
// sanitizer runtimes call these; in a normal build they are never used.
//
// Qt and the libraries it draws with are not built with the sanitizers:
// fontconfig keeps its configuration until the process ends, and Qt's own
// worker threads (image drawing, PNG writing) synchronise with atomics the
// thread sanitizer cannot see. Only reports from inside those libraries are
// dropped; every access made by our own code is still checked.
//
// A call queued to the window's thread is reference counted inside Qt; when
// the window has already run it, the posting thread frees it on its way out
// of invokeMethod. The count is what orders the two, and it is invisible here.

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so\n"
         "called_from_lib:libQt6Gui.so\n"
         "called_from_lib:libQt6Widgets.so\n"
         "called_from_lib:libpng16.so\n"
         "race:QMetaObject::invokeMethodImpl\n";
}
