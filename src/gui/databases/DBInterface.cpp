/*
 * Gives Qt the run-time type name that queued signals need.
 */
#include "gui/databases/DBInterface.h"

void RegisterSearchHitType()
{
    qRegisterMetaType<CSearchHit>("CSearchHit");
}
