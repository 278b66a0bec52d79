/*
 * Builds the two layouts and recognises the native one by pointer width and by the table entry its
 * traits point to.
 */
#include "datacompile/type/layout.h"

namespace datacompile {

Layout nativeLayout() { return {getPlatformTraits(getCurrentPlatform()), sizeof(void*)}; }

Layout layout32() { return {getPlatformTraits(getCurrentPlatform()), 4}; }

bool isNativeLayout(const Layout& layout) {
  return layout.platform == getPlatformTraits(getCurrentPlatform()) && layout.pointerWidth == sizeof(void*);
}

}  // namespace datacompile
