// Regression records fed from a memory stream: every record the reader takes
// is written back, then fitted on columns made from the input's own bytes.

#include "FuzzInput.h"
#include "core/records/Card.h"
#include "core/sheet/Regression.h"
#include "core/storage/Stream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kRegressionRecord = 0xBD000190;

// Up to 64 rows of values taken from the bytes, NaN and infinities included.
void FillFromBytes(CRegression& fit, const std::string& bytes)
{
    const int rows = static_cast<int>(std::min<std::size_t>(bytes.size() / 8, 64));
    fit.SetRowCount(rows);
    std::size_t at = 0;
    auto next = [&bytes, &at]() {
        double value = 0.0;
        std::memcpy(&value, bytes.data() + at, sizeof value);
        at = (at + 8) % (bytes.size() - 7);
        return value;
    };
    if (rows == 0)
        return;
    for (int i = 0; i < rows; ++i) {
        fit.m_dependent.m_values[static_cast<std::size_t>(i)] = next();
        fit.m_error.m_values[static_cast<std::size_t>(i)] = next();
        for (CRegressionColumn& variable : fit.m_variables)
            variable.m_values[static_cast<std::size_t>(i)] = next();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    CFuzzInput input(pData, size);
    CStream in;
    CStream out;
    if (!input.Attach(in) || !out.OpenMemory())
        return 0;
    CCard card;
    uint32_t id = 0;
    while (card.ReadRecord(&in, id) && id != kRecordEnd) {
        if (id != kRegressionRecord)
            continue;
        CRegression fit("", 0);
        if (!fit.GetFields(card) || fit.m_variables.size() > 8)
            continue;
        (void)fit.Write(out);
        FillFromBytes(fit, input.Bytes());
        if (fit.Compute() != P_OK)
            continue;
        double value = 0.0;
        (void)fit.RSquared(value);
        (void)fit.FValue(value);
        (void)fit.Rmsd(value);
        (void)fit.FittedValue(1, value);
        (void)fit.Coefficient(fit.m_dependent.m_name.c_str(), value);
    }
    return 0;
}
