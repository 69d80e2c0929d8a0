// The page `kin view` writes, built into the executable: the text before
// and after the place where the animation's JSON goes. Generated at build
// time by viewer/build_page.mjs (three.js and the viewer's script bundled,
// the style sheet inlined), so that writing a page reads no file.
#ifndef KIN_VIEWER_PAGE_TEMPLATE_H_
#define KIN_VIEWER_PAGE_TEMPLATE_H_

#include <cstddef>

namespace kin::viewer {

extern const char kPageBeforeData[];
extern const size_t kPageBeforeDataSize;
extern const char kPageAfterData[];
extern const size_t kPageAfterDataSize;

}  // namespace kin::viewer

#endif  // KIN_VIEWER_PAGE_TEMPLATE_H_
