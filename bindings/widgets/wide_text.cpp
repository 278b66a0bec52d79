/*
 * Hands a script its own copy of a text: pushWideText has the scheme make the handle and passes it
 * construct, which calls WideText::copyOf to fill it, and the destructor frees the copy.
 */
#include "bindings/widgets/wide_text.h"

#include <new>

#include "bindings/gen/widget_text.h"
#include "bindings/scheme/scheme.h"
#include "core/mem/allocation.h"
#include "core/txtparam/wide_string.h"

namespace bindings::widgets {

namespace {

void* construct(lua_State*, void* text) { return WideText::copyOf(static_cast<const char16_t*>(text)); }

}  // namespace

WideText* WideText::copyOf(const char16_t* text) {
  char16_t* copy = txtparam::wideDuplicate(text);
  if (!copy) return nullptr;
  mem::PoolRef pool = mem::getSystemDefaultPool();
  WideText* made = new (MEM_NEW_IN(pool), 16) WideText(copy);
  // Without an object no destructor will run, so the copy must be freed here.
  if (!made) txtparam::wideFree(copy);
  return made;
}

WideText::~WideText() { txtparam::wideFree(text_); }

// The handle comes first, so that a memory error of the script state leaks
// no copy.
void pushWideText(lua_State* L, const char16_t* text) {
  if (!text) {
    lua_pushnil(L);
    return;
  }
  namespace cls = gen::widget_gui_WideText;
  // The cast only fits the void* parameter; construct restores the const.
  scheme::newObject(L, cls::classRef, cls::kClassId, lua::wrap::ObjectHandle::kLocal, construct,
                    const_cast<char16_t*>(text));
}

}  // namespace bindings::widgets
