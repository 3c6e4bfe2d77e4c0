#include "novadeck/nd_scene.h"

NdScene* ndscene[kNdRaces];
uint8_t nd_obj_kind[256];
int32_t nd_obj_active;

const NdSceneObject* ndscene_object(const NdScene* scene, int kind)
{
    if (!scene) return nullptr;
    // The count comes from the capture; never walk past the record's own object array.
    int n = scene->nobj;
    if (n < 0) n = 0;
    if (n > kNdSceneMaxObjects) n = kNdSceneMaxObjects;
    for (int i = 0; i < n; i++) {
        const NdSceneObject* o = &scene->objects[i];
        if (static_cast<int64_t>(o->kind) == kind && o->pixels) return o;
    }
    return nullptr;
}
