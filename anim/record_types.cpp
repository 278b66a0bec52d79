// Every animation record type in the type table, before the first image loads.
#include "anim/clip/clip.h"
#include "anim/clip/clip_keyed.h"
#include "anim/event/event.h"
#include "anim/pose/operation_queue.h"
#include "datacompile/type/compiled_type.h"

// Events.
DATACOMPILE_REGISTER(anim::EventOwner);
DATACOMPILE_REGISTER(anim::EventList);
DATACOMPILE_REGISTER(anim::Event);
DATACOMPILE_REGISTER(anim::TimeSeg);
DATACOMPILE_REGISTER(anim::UserData);

// Clips and the pose operations.
DATACOMPILE_REGISTER(anim::OperationQueue);
DATACOMPILE_REGISTER(anim::Clip);
DATACOMPILE_REGISTER(anim::ClipUniform);
DATACOMPILE_REGISTER(anim::ClipUniform::Entry);
DATACOMPILE_REGISTER(anim::ClipUniform::CustomEntry);
DATACOMPILE_REGISTER(anim::NodeMapping);
DATACOMPILE_REGISTER(anim::ClipSet);
DATACOMPILE_REGISTER(anim::ClipSet::Entry);
DATACOMPILE_REGISTER(anim::NameTable);
DATACOMPILE_REGISTER(anim::NameTable::Entry);
DATACOMPILE_REGISTER(anim::ClipKeyed);
DATACOMPILE_REGISTER(anim::KeyCurve);
