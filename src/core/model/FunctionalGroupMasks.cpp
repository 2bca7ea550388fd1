/*
 * Keeps the one shared mask list, created empty on the first call.
 */
#include "core/model/FunctionalGroupMasks.h"

#include "core/model/Fragment.h"

std::vector<std::unique_ptr<CFragment>>& FunctionalGroupMasks()
{
    static std::vector<std::unique_ptr<CFragment>> g_functionalGroupMasks;
    return g_functionalGroupMasks;
}
