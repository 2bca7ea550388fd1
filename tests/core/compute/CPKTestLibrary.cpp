// A test variant of the CPK library: counts its calls, keeps the atom count
// of the last one and answers with areas of 1 per atom (volume 2 per atom).
#define CPKTEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int g_calls = 0;
int g_lastCount = -1;

} // namespace

CPKTEST_EXPORT int GetCPKVolumeAreaExp(const int* pAtomCount, const double* /*pCoordinates*/,
                                       const int* /*pElements*/, const double* /*pRadii*/,
                                       double* pVolume, double* pArea, double* pAtomAreas)
{
    ++g_calls;
    g_lastCount = *pAtomCount;
    for (int i = 0; i < *pAtomCount; ++i)
        pAtomAreas[i] = 1.0;
    *pArea = *pAtomCount;
    *pVolume = 2.0 * *pAtomCount;
    return 1;
}

CPKTEST_EXPORT int CpkTestCalls()
{
    return g_calls;
}

CPKTEST_EXPORT int CpkTestLastCount()
{
    return g_lastCount;
}
