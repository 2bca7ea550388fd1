// A stand-in for the InChI library in tests: its identifier spells out the
// atom records it was given ("InChI=" + per atom "symbol@x", then "q" and the
// charge and "r" and the radical code where not 0, then ":neighbour/type,...;"),
// preceded by the number of calls so far.  A lone helium atom gets a message
// and no identifier.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct CInput
{
    const uint8_t* pAtoms;
    void* pStereo;
    char* pOptions;
    int16_t atomCount;
    int16_t stereoCount;
};

struct COutput
{
    char* pInchi;
    char* pAuxInfo;
    char* pMessage;
    char* pLog;
};

int g_calls = 0;

char* Duplicate(const std::string& text)
{
    char* pCopy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(pCopy, text.c_str(), text.size() + 1);
    return pCopy;
}

} // namespace

// The entry points take the untyped pointers the program calls them through,
// as a C library's would be seen; a typed C++ signature would make every call
// a call through a pointer of another function type.
extern "C" int GetINCHI(void* pInputData, void* pOutputData)
{
    auto* pInput = static_cast<CInput*>(pInputData);
    auto* pOutput = static_cast<COutput*>(pOutputData);
    ++g_calls;
    std::memset(pOutput, 0, sizeof *pOutput);
    std::string text = "InChI=" + std::to_string(g_calls) + "|";
    for (int i = 0; i < pInput->atomCount; ++i) {
        const uint8_t* pAtom = pInput->pAtoms + 120 * i;
        const std::string symbol(reinterpret_cast<const char*>(pAtom + 104));
        if (pInput->atomCount == 1 && symbol == "He") {
            pOutput->pMessage = Duplicate("helium refused");
            return 2;
        }
        int16_t count = 0;
        std::memcpy(&count, pAtom + 110, sizeof count);
        double x = 0.0;
        std::memcpy(&x, pAtom, sizeof x);
        text += symbol + "@" + std::to_string(static_cast<int>(x));
        const auto radical = static_cast<int8_t>(pAtom[118]);
        const auto charge = static_cast<int8_t>(pAtom[119]);
        if (charge != 0)
            text += "q" + std::to_string(charge);
        if (radical != 0)
            text += "r" + std::to_string(radical);
        text += ":";
        for (int k = 0; k < count; ++k) {
            int16_t neighbour = 0;
            std::memcpy(&neighbour, pAtom + 24 + 2 * k, sizeof neighbour);
            text += std::to_string(neighbour) + "/" + std::to_string(pAtom[64 + k]) +
                    (k + 1 < count ? "," : "");
        }
        text += ";";
    }
    pOutput->pInchi = Duplicate(text);
    return 0;
}

extern "C" void FreeINCHI(void* pOutputData)
{
    auto* pOutput = static_cast<COutput*>(pOutputData);
    std::free(pOutput->pInchi);
    std::free(pOutput->pMessage);
    pOutput->pInchi = nullptr;
    pOutput->pMessage = nullptr;
}
