// The chart set's "Plots" records fed from a memory stream: whatever the
// reader keeps is ranged, written back and read again.

#include "FuzzInput.h"
#include "core/sheet/Charts.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    CFuzzInput input(pData, size);
    CStream in;
    if (!input.Attach(in))
        return 0;
    CCharts charts;
    CMsgStack messages;
    (void)charts.ReadRecords(in, messages);
    for (const auto& pPlot : charts.m_plots) {
        pPlot->m_xAxis.ComputeRange(0, nullptr, nullptr);
        (void)pPlot->m_xAxis.TickValue(1);
        (void)pPlot->GetHalfHeight();
        (void)pPlot->NextCurveIndex();
    }
    for (const auto& pCurve : charts.m_curves) {
        pCurve->ComputeRange(0, nullptr, nullptr);
        (void)pCurve->MapValue(pCurve->TickValue(1));
    }
    CStream out;
    if (!out.OpenMemory() || !charts.WriteRecords(out))
        return 0;
    out.Rewind();
    CCharts again;
    (void)again.ReadRecords(out, messages);
    return 0;
}
