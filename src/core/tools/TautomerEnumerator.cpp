#include "core/tools/TautomerEnumerator.h"

#include "core/storage/StandInCalls.h"

bool CTautomerEnumerator::Run(CGeometry& /*geometry*/)
{
    RecordStandInCall("CTautomerEnumerator::Run");
    return false;
}
