// The sequences' records and the renderer and data-management types they
// point to, in the type table before the first image loads.
#include "anim/ext/sequences.h"
#include "datamng/ext_pointer_data.h"
#include "datacompile/type/compiled_type.h"
#include "gfx/material/material.h"
#include "gfx/shader/shader.h"

DATACOMPILE_REGISTER(anim::ext::SceneNodeSequence);
DATACOMPILE_REGISTER(anim::ext::SceneNodeSequence::Entry);
DATACOMPILE_REGISTER(anim::ext::MaterialAttributeSequence);
DATACOMPILE_REGISTER(anim::ext::MaterialAttributeSequence::Entry);
DATACOMPILE_REGISTER(gfx::Material);
DATACOMPILE_REGISTER(gfx::Shader);
DATACOMPILE_REGISTER(gfx::Shader::ParamInfo);
DATACOMPILE_REGISTER(datamng::ExtPointerData);
DATACOMPILE_REGISTER(datamng::ExtPtr<char>);
