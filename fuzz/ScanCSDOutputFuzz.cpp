// What the CSD driver reads of its search program, fed arbitrary bytes: the
// output and progress scanners (whole and cut where the first byte says, which
// must agree), a hit's data block and the structures file's molecule names.
// Wrong splits abort; errors in the text are fine, a crash, leak or hang is not.

#include "gui/databases/CSDOutputScanners.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<CCSDHitText> ScanOutput(const std::string& text, size_t cut)
{
    CCSDOutputScanner scanner;
    std::vector<CCSDHitText> hits;
    scanner.Feed(std::string_view(text).substr(0, cut), hits);
    scanner.Feed(std::string_view(text).substr(cut), hits);
    return hits;
}

std::optional<int> ScanProgress(const std::string& text, size_t cut)
{
    CCSDProgressScanner scanner;
    const std::optional<int> first = scanner.Feed(std::string_view(text).substr(0, cut));
    const std::optional<int> second = scanner.Feed(std::string_view(text).substr(cut));
    return second ? second : first;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    const std::string text(reinterpret_cast<const char*>(pData) + 1, size - 1);
    const size_t cut = text.empty() ? 0 : pData[0] % (text.size() + 1);

    const std::vector<CCSDHitText> whole = ScanOutput(text, text.size());
    const std::vector<CCSDHitText> split = ScanOutput(text, cut);
    if (whole.size() != split.size())
        std::abort();
    for (size_t i = 0; i < whole.size(); ++i)
        if (whole[i].m_refcode != split[i].m_refcode || whole[i].m_compound != split[i].m_compound)
            std::abort();
    for (const CCSDHitText& hit : whole)
        if (IsCSDRefcode(hit.m_refcode))
            (void)CSDHitData(text, hit.m_refcode);

    const std::optional<int> percent = ScanProgress(text, cut);
    if (percent && (*percent <= 0 || *percent > 100))
        std::abort();

    std::istringstream structures(text);
    while (NextMol2MoleculeName(structures)) {
    }
    return 0;
}
