// Stand-ins for broken export plug-ins, one per build flavour:
//   KIN_FAKE_WRONG_TYPE   ExporterType() answers 2
//   KIN_FAKE_NO_EXPORT    no ExportAnim entry point
//   KIN_FAKE_REFUSES      ExportAnim returns 16 without touching anything,
//                         as the module does when it cannot open the file
//   KIN_FAKE_NO_EXTENSION Extension() answers an empty text
//   KIN_FAKE_CRASHES      ExportAnim poses frame 0, then dies of SIGSEGV
//   KIN_FAKE_CRASHES_SECOND
//                         ExportAnim writes "first" into the file and
//                         succeeds; its second call in a process dies of
//                         SIGSEGV
//   KIN_FAKE_THROWS       ExportAnim throws a C++ exception into the host,
//                         the one way a test can make an exception that kin
//                         does not expect reach kin's own code
#include "plugin/kinexport.h"

#if defined(KIN_FAKE_CRASHES) || defined(KIN_FAKE_CRASHES_SECOND)
#include <signal.h>

#include <cstdio>
#endif
#if defined(KIN_FAKE_THROWS)
#include <stdexcept>
#endif

extern "C" {

KIN_EXPORT int KIN_CALL ExporterType(void) {
#if defined(KIN_FAKE_WRONG_TYPE)
  return 2;
#else
  return 1;
#endif
}

KIN_EXPORT const char* KIN_CALL Extension(void) {
#if defined(KIN_FAKE_NO_EXTENSION)
  return "";
#else
  return "KIN";
#endif
}

#if !defined(KIN_FAKE_NO_EXPORT)
KIN_EXPORT int KIN_CALL ExportAnim(Skeleton* skeleton, AnimInfo*,
                                   const char* fileName) {
  (void)fileName;
#if defined(KIN_FAKE_CRASHES)
  skeleton->SetFrame(0);
  raise(SIGSEGV);
#elif defined(KIN_FAKE_CRASHES_SECOND)
  static int calls = 0;
  if (++calls == 2) raise(SIGSEGV);
  std::FILE* file = std::fopen(fileName, "wb");
  if (file == nullptr) return 16;
  std::fputs("first", file);
  std::fclose(file);
  (void)skeleton;
  return 0;
#elif defined(KIN_FAKE_THROWS)
  (void)skeleton;
  throw std::logic_error("a stand-in plug-in threw this");
#else
  (void)skeleton;
#endif
  return 16;
}
#endif

}  // extern "C"
