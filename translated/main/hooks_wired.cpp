// The two hooks that read Original Mode's and the console course's state, apart from hooks.cpp so
// that the hook algorithms can be tested without those subsystems.
#include "hooks.h"

#include "novadeck/nd_scene.h"
#include "original.h"

void hook_grip(void)
{
    hook_grip_scale(nd_grip_q8);
}

void hook_obj_kind(void)
{
    hook_obj_kind_tag(nd_obj_active, nd_obj_kind);
}
