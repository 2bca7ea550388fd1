/*
 * Moves the element radii between g_radiusSet and a store opened for each call, with Save's result
 * taken from the sync.
 */
#include "gui/preferences/RadiiIO.h"

#include "core/model/RadiusSet.h"
#include "gui/preferences/QtSettingsStore.h"

bool CRadiiIO::Load()
{
    const CQtSettingsStore store;
    LoadRadiiSettings(store, g_radiusSet);
    return true;
}

bool CRadiiIO::Save()
{
    CQtSettingsStore store;
    SaveRadiiSettings(store, g_radiusSet);
    return store.Sync();
}
