/*
 * Builds a one-line text of the computer's model, clock rate, processor count and processor name.
 * DescribeMachine gathers these from the DMI product name, /proc/cpuinfo, sysconf and
 * DescribeProcessor, and FormatMachineDescription joins them. DescribeProcessor tries its sources
 * in a fixed order and stops at the first that gives a name: the PowerPC code table, the hardware
 * model table, the "model name" line, then CPUID. The last two share one static buffer, so a
 * pointer returned earlier may show another text after the next call.
 */
#include "gui/calc/MachineDescription.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {
// Rewritten by each DescribeProcessor call that falls back to CPUID.
char g_x86ProcessorName[80];

struct CCodeName
{
    uint32_t m_code;
    const char* m_name;
};

// The codes are not in ascending order, so PowerPcProcessorName scans the table from the start.
// Code 0 must stay out of it, or DescribeProcessor would never get past its first lookup.
constexpr CCodeName kPowerPcNames[] = {
    {0x101, "601"},   {0x103, "603"}, {0x104, "604"}, {0x106, "603ev"},
    {0x107, "603ev"}, {0x108, "G3"},  {0x120, "G3"},  {0x109, "604e"},
    {0x10A, "604ev"}, {0x10C, "G4"},  {0x110, "G4"},  {0x111, "G4"},
    {0x112, "G4"},    {0x113, "G4"},  {0x139, "G5"},  {0x13C, "G5"},
};

// A model whose generation depends on the first character after the comma
// names the digit at or above which it is a G4; otherwise m_split is 0.
struct CModelName
{
    // Ends with the comma, so that "PowerMac3," does not match a model such as "PowerMac31,1".
    const char* m_prefix;
    const char* m_name;
    char m_split;
};

// With a split of '2', "PowerBook3,1" is a G3 and "PowerBook3,2" a G4; with '3', "PowerMac4,2" is
// a G3 and "PowerMac4,4" a G4.
constexpr CModelName kModelNames[] = {
    {"PowerBook3,", "G3", '2'}, {"PowerBook5,", "G4", 0},  {"PowerBook6,", "G4", 0},
    {"PowerMac3,", "G4", 0},    {"PowerMac4,", "G3", '3'}, {"PowerMac5,", "G4", 0},
    {"PowerMac6,", "G4", 0},    {"PowerMac7,", "G5", 0},   {"PowerMac8,", "G5", 0},
    {"PowerMac9,", "G5", 0},    {"PowerMac10,", "G4", 0},  {"PowerMac11,", "G5", 0},
    {"RackMac3,", "G4", 0},
};

bool StartsWithIgnoringCase(const std::string& text, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    if (text.size() < length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// format must hold exactly one int conversion; a result longer than 63 characters is cut.
std::string Printf(const char* format, int value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Sets processorClass only for family 6; the other families keep the "P4" that NameX86Processor
// put there.
std::string NameIntel(const CX86Identity& id, std::string& processorClass)
{
    if (id.m_family < 6)
        return "Unsupported Ancient Intel Processor";
    if (id.m_family == 15) {
        switch (id.m_brandId8) {
        case 11:
            return "Intel Xeon";
        case 12:
            return "Intel Xeon MP";
        case 14:
            return "Intel Pentium 4 M";
        default:
            return "Intel Pentium 4";
        }
    }
    if (id.m_family != 6)
        return "Unknown Future Intel Processor";
    // Family 6 starts as "P2"; models 9, 13 and 14 rise to "P4" only when SSE2 is reported, model
    // 15 without that test.
    processorClass = "P2";
    switch (id.m_model) {
    case 1:
        return "Intel Pentium Pro";
    case 3:
    case 5:
    case 6:
        return "Intel Pentium II";
    case 7:
    case 8:
    case 10:
    case 11:
        return "Intel Pentium III";
    case 9:
    case 13:
        if (id.m_sse2)
            processorClass = "P4";
        return "Intel Pentium M";
    case 14:
        if (id.m_sse2)
            processorClass = "P4";
        return "Intel Core";
    case 15:
        processorClass = "P4";
        return "Intel Core 2";
    default:
        return "Intel Pentium ???";
    }
}

// Family 15 processors without a model of their own are named by brand id.
std::string NameAmdByBrand(const CX86Identity& id)
{
    int group = 0;
    int number = 0;
    // The 8-bit id has 3 bits of group and 5 of number, the 12-bit id 6 and 6, and the 8-bit one
    // wins when it is not 0. For example, an 8-bit 0x8A gives group 4 and number 10, so "AMD
    // Athlon 64 3200+"; a 12-bit 0x30A gives group 12 and number 10, so "AMD Opteron 158". Groups
    // above 7 can come only from the 12-bit id.
    if (id.m_brandId8 != 0) {
        group = (id.m_brandId8 >> 5) & 7;
        number = id.m_brandId8 & 0x1F;
    } else if (id.m_brandId12 != 0) {
        group = id.m_brandId12 >> 6;
        number = id.m_brandId12 & 0x3F;
    }
    const int opteron = 2 * number + 38;
    switch (group) {
    case 0:
        return Printf("AMD Enginerring Sample %d", number);
    case 4:
        return Printf("AMD Athlon 64 %.2d00+", number + 22);
    case 8:
    case 9:
        return Printf("Mobile AMD Athlon 64 %.2d00+", number + 22);
    case 12:
        return Printf("AMD Opteron 1%.2d", opteron);
    case 14:
        return Printf("AMD Opteron 1%.2d HE", opteron);
    case 15:
        return Printf("AMD Opteron 1%.2d EE", opteron);
    case 16:
        return Printf("AMD Opteron 2%.2d", opteron);
    case 18:
        return Printf("AMD Opteron 2%.2d HE", opteron);
    case 19:
        return Printf("AMD Opteron 2%.2d EE", opteron);
    case 20:
        return Printf("AMD Opteron 8%.2d", opteron);
    case 22:
        return Printf("AMD Opteron 8%.2d HE", opteron);
    case 23:
        return Printf("AMD Opteron 8%.2d EE", opteron);
    case 36:
        return Printf("AMD Athlon 64 FX-%.2d", number);
    default:
        return "AMD Athlon 64/Opteron Unknown";
    }
}

std::string NameAmd(const CX86Identity& id, std::string& processorClass)
{
    if (id.m_family < 6)
        return "Unsupported Ancient AMD Processor";
    if (id.m_family == 15) {
        if (id.m_model == 4)
            return "AMD Athlon 64";
        if (id.m_model == 5)
            return "AMD Opteron";
        return NameAmdByBrand(id);
    }
    if (id.m_family != 6)
        return "Unknown Future AMD Processor";
    processorClass = "P2";
    // Indexed by the family 6 model number, so entries must keep their places. A null marks a
    // number without a name, which ends as "AMD Athlon (unknown)", as does a model of 11 or more.
    static const char* const kK7Names[] = {nullptr,
                                           "AMD Athlon (K7)",
                                           "AMD Athlon (K75)",
                                           "AMD Duron (Spitfire)",
                                           "AMD Athlon (Thunderbird)",
                                           nullptr,
                                           "AMD Athlon XP/MP/4 (Palomino)",
                                           "AMD Duron (Morgan)",
                                           "AMD Athlon XP/MP (Thoroughbred)",
                                           nullptr,
                                           "AMD Athlon XP/MP/XP-M (Barton)"};
    const int count = static_cast<int>(sizeof kK7Names / sizeof kK7Names[0]);
    if (id.m_model >= 0 && id.m_model < count && kK7Names[id.m_model])
        return kK7Names[id.m_model];
    return "AMD Athlon (unknown)";
}

// False when the processor does not report its family.
bool ReadX86Identity(CX86Identity& id)
{
#if defined(__i386__) || defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Leaf 0 returns the highest basic leaf in EAX; below 1 there is no leaf 1 to give family and
    // model.
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx) || eax < 1)
        return false;
    char vendor[13] = {};
    // The vendor text lies in EBX, EDX and ECX in that order, as "Genu", "ineI", "ntel"; the
    // thirteenth, zeroed character ends the string.
    std::memcpy(vendor, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    id.m_vendor = vendor;
    __get_cpuid(1, &eax, &ebx, &ecx, &edx);
    // Only the 4-bit base fields are read, without the extended model and family, so both stay
    // within 0 to 15. An EAX of 0x6F6 gives model 15 and family 6, which NameIntel calls "Intel
    // Core 2".
    id.m_model = (eax >> 4) & 0xF;
    id.m_family = (eax >> 8) & 0xF;
    id.m_brandId8 = ebx & 0xFF;
    id.m_sse2 = (edx >> 26) & 1;
    const unsigned highestExtended = __get_cpuid_max(0x80000000, nullptr);
    if (highestExtended >= 0x80000001 && id.m_vendor == "AuthenticAMD") {
        __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx);
        id.m_brandId12 = ebx & 0xFFF;
    }
    return true;
#else
    (void)id;
    return false;
#endif
}

std::string ReadFirstLine(const char* path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The user-visible model name, cut at its first decimal digit.
std::string MachineModelName()
{
    std::string name = ReadFirstLine("/sys/class/dmi/id/product_name");
    const auto digit = std::find_if(name.begin(), name.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
    // "PowerMac7,3" becomes "PowerMac"; a name without digits stays whole, and one that starts
    // with a digit becomes empty.
    name.erase(digit, name.end());
    return name;
}

std::string ReadWholeFile(const char* path)
{
    std::ifstream file(path);
    std::string text;
    // /proc/cpuinfo holds no zero byte, so reading up to one takes the whole text; the size
    // reported for such a file is 0 and could not be used.
    std::getline(file, text, '\0');
    return text;
}

// The first "cpu MHz" of /proc/cpuinfo in hertz; 0 when none is given.
uint64_t ProcessorClockHz()
{
    std::ifstream file("/proc/cpuinfo");
    std::string line;
    while (std::getline(file, line)) {
        if (line.compare(0, 7, "cpu MHz") != 0)
            continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            return 0;
        const double megahertz = std::strtod(line.c_str() + colon + 1, nullptr);
        // Adding 0.5 rounds to the nearest hertz: 2400.123 becomes 2400123000. A zero, negative or
        // unreadable value gives 0.
        return megahertz > 0 ? static_cast<uint64_t>(megahertz * 1e6 + 0.5) : 0;
    }
    return 0;
}
} // namespace

std::string FormatMachineDescription(const std::string& modelName, uint64_t clockHz,
                                     int processorCount, const std::string& processorName)
{
    std::string text = modelName;
    char clock[64];
    // Exactly 1000000000 still prints in megahertz, as " 1000 Mhz "; 2400000000 prints as " 2.40
    // Ghz ".
    if (clockHz > 1000000000u)
        std::snprintf(clock, sizeof clock, " %.2lf Ghz ", clockHz / 1e9);
    else
        std::snprintf(clock, sizeof clock, " %3.lf Mhz ", clockHz / 1e6);
    text += clock;
    // One processor or fewer adds no bracket; 3, 5, 6, 7 and counts above 8 appear as digits.
    // "PowerMac" at 2 GHz with 2 processors and "G5" reads "PowerMac 2.00 Ghz [dual processor]
    // G5".
    if (processorCount == 2)
        text += "[dual processor]";
    else if (processorCount == 4)
        text += "[quad processor]";
    else if (processorCount == 8)
        text += "[eight processor]";
    else if (processorCount >= 3)
        text += Printf("[%d processor]", processorCount);
    text += ' ';
    text += processorName;
    return text;
}

const char* PowerPcProcessorName(uint32_t code)
{
    for (const CCodeName& entry : kPowerPcNames)
        if (entry.m_code == code)
            return entry.m_name;
    return nullptr;
}

const char* HardwareModelProcessorName(const std::string& model)
{
    for (const CModelName& entry : kModelNames) {
        if (!StartsWithIgnoringCase(model, entry.m_prefix))
            continue;
        if (entry.m_split == 0)
            return entry.m_name;
        const size_t after = std::strlen(entry.m_prefix);
        // With nothing after the comma, next is the zero character, which is below either split
        // digit, so the answer is "G3".
        const char next = after < model.size() ? model[after] : '\0';
        return next < entry.m_split ? "G3" : "G4";
    }
    return nullptr;
}

std::string NameX86Processor(const CX86Identity& identity, std::string* pClass)
{
    std::string processorClass = "P4";
    std::string name;
    if (identity.m_vendor == "GenuineIntel")
        name = NameIntel(identity, processorClass);
    else if (identity.m_vendor == "AuthenticAMD")
        name = NameAmd(identity, processorClass);
    else
        name = "Unknown Processor";
    if (pClass)
        *pClass = processorClass;
    return name;
}

int DescribeX86Processor(char* pName, char* pClass)
{
    CX86Identity identity;
    if (!ReadX86Identity(identity))
        return 1;
    std::string processorClass;
    const std::string name = NameX86Processor(identity, &processorClass);
    // Callers pass the 80-character processor buffer and a short class buffer.
    if (pName)
        std::snprintf(pName, sizeof g_x86ProcessorName, "%s", name.c_str());
    // Two characters and the terminator, enough for "P4" or "P2", so pClass must hold at least 3.
    if (pClass)
        std::snprintf(pClass, 3, "%s", processorClass.c_str());
    return 0;
}

std::string ProcessorModelName(const std::string& cpuinfo)
{
    size_t start = 0;
    while (start < cpuinfo.size()) {
        size_t end = cpuinfo.find('\n', start);
        if (end == std::string::npos)
            end = cpuinfo.size();
        const std::string line = cpuinfo.substr(start, end - start);
        start = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        // Drops the blanks or tabs before the colon: for "model name : X" keyEnd is 9, and 10
        // characters are compared. The whole key must match, so a "model" line is passed over.
        // With the colon at 0 the key is the colon itself, which does not match.
        const size_t keyEnd = line.find_last_not_of(" \t", colon == 0 ? 0 : colon - 1);
        if (keyEnd == std::string::npos || line.compare(0, keyEnd + 1, "model name") != 0)
            continue;
        const size_t valueStart = line.find_first_not_of(" \t", colon + 1);
        const size_t valueEnd = line.find_last_not_of(" \t\r");
        // The first "model name" line decides even when its value is blank. The second test
        // catches a value of only a carriage return, where valueEnd falls back to the colon or a
        // blank after it.
        if (valueStart == std::string::npos || valueEnd < valueStart)
            return std::string();
        return line.substr(valueStart, valueEnd - valueStart + 1);
    }
    return std::string();
}

const char* DescribeProcessor()
{
    // Linux reports no PowerPC processor code, so the table lookup of code 0
    // falls through to the hardware model.
    if (const char* name = PowerPcProcessorName(0))
        return name;
    const std::string model = ReadFirstLine("/sys/class/dmi/id/product_name").substr(0, 50);
    if (const char* name = HardwareModelProcessorName(model))
        return name;
    // The name the system itself reports names today's processors, which the
    // CPUID family tables do not know.
    const std::string reported = ProcessorModelName(ReadWholeFile("/proc/cpuinfo"));
    if (!reported.empty()) {
        std::snprintf(g_x86ProcessorName, sizeof g_x86ProcessorName, "%s", reported.c_str());
        return g_x86ProcessorName;
    }
    // Writes nothing when CPUID gives no family; the static buffer starts zeroed, so the pointer
    // still leads to a terminated string.
    DescribeX86Processor(g_x86ProcessorName, nullptr);
    return g_x86ProcessorName;
}

void DescribeMachine(char* buffer)
{
    // sysconf gives -1 on failure, and the count then becomes 1.
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    const std::string text = FormatMachineDescription(
        MachineModelName(), ProcessorClockHz(), processors > 0 ? static_cast<int>(processors) : 1,
        DescribeProcessor());
    std::snprintf(buffer, kMachineDescriptionSize, "%s", text.c_str());
}
