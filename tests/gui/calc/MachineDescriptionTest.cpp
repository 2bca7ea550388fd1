/*
 * Checks the text that describes a computer: its clock and processor count, and the processor name
 * worked out from a hardware model, a PowerPC number, x86 identification values or the system's
 * own report. Most checks feed fixed values from tables to the functions, so they do not depend on
 * the machine they run on. The last two tests also ask about the real machine: one compares
 * DescribeMachine with DescribeProcessor, the other compares DescribeProcessor with /proc/cpuinfo
 * and therefore needs a system that provides that file.
 */
#include "gui/calc/MachineDescription.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

TEST(MachineDescription, ClockAndProcessorCountFormats)
{
    struct Case
    {
        // Needs 64 bits: the 5200000000 Hz of the last row is beyond the 32-bit limit of
        // 4294967295.
        uint64_t clockHz;
        int processors;
        const char* expected;
    };
    // Exactly 1000 Mhz is still given in Mhz, while 2660000000 Hz becomes 2.66 Ghz and 5200000000
    // Hz keeps two decimals as 5.20. Counts of 2, 4 and 8 are words, 3 and 16 are digits. A single
    // processor has no bracket, which leaves two blanks before the processor name.
    const Case cases[] = {
        {1000000000u, 1, "Box 1000 Mhz  Cpu"},
        {2660000000u, 4, "Box 2.66 Ghz [quad processor] Cpu"},
        {2660000000u, 2, "Box 2.66 Ghz [dual processor] Cpu"},
        {2660000000u, 8, "Box 2.66 Ghz [eight processor] Cpu"},
        {800000000u, 3, "Box 800 Mhz [3 processor] Cpu"},
        {5200000000u, 16, "Box 5.20 Ghz [16 processor] Cpu"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatMachineDescription("Box", c.clockHz, c.processors, "Cpu"), c.expected)
            << c.clockHz << " Hz, " << c.processors << " processors";
}

TEST(MachineDescription, HardwareModelsNameTheirGeneration)
{
    // Case does not matter, and within one family the number after the comma can decide:
    // PowerMac4,2 is a G3 but PowerMac4,3 a G4. With no number after the comma, PowerMac4 counts
    // as a G3.
    const std::pair<const char*, const char*> cases[] = {
        {"powermac4,4", "G4"},    {"PowerMac4,2", "G3"},  {"PowerMac4,3", "G4"},
        {"PowerBook3,1", "G3"},   {"PowerBook3,5", "G4"}, {"PowerMac11,2", "G5"},
        {"PowerMac1,1", nullptr}, {"PowerMac4,", "G3"},   {"RackMac3,1", "G4"},
        {"ThinkPad", nullptr},
    };
    for (const auto& [model, expected] : cases) {
        const char* name = HardwareModelProcessorName(model);
        // A null expectation marks a model without a known name, for which the function must
        // return null and not an empty text.
        if (expected)
            EXPECT_STREQ(name, expected) << model;
        else
            EXPECT_EQ(name, nullptr) << model;
    }
    EXPECT_STREQ(PowerPcProcessorName(0x107), "603ev");
    EXPECT_STREQ(PowerPcProcessorName(0x13C), "G5");
    EXPECT_EQ(PowerPcProcessorName(0x105), nullptr);
}

TEST(MachineDescription, X86ProcessorNamesAndClasses)
{
    struct Case
    {
        CX86Identity identity;
        const char* name;
        const char* processorClass;
    };
    // In the rows for AMD 15, 33 the last number gives the name if it is not zero, else the number
    // before it does; with both zero it is a sample. The low six bits of the last number carry the
    // model: 36 << 6 | 7 ends in FX-07. The flag alone does not settle the class: Intel 6, 13 is
    // P4 with it and P2 without, yet Intel 6, 8 stays P2 with it.
    const Case cases[] = {
        {{"AuthenticAMD", 15, 33, 0, 0x30A, true}, "AMD Opteron 158", "P4"},
        {{"AuthenticAMD", 15, 33, 0x88, 0, true}, "AMD Athlon 64 3000+", "P4"},
        {{"AuthenticAMD", 15, 33, 0, 0, true}, "AMD Enginerring Sample 0", "P4"},
        {{"AuthenticAMD", 15, 33, 0, 36 << 6 | 7, true}, "AMD Athlon 64 FX-07", "P4"},
        {{"AuthenticAMD", 15, 33, 0, 5 << 6, true}, "AMD Athlon 64/Opteron Unknown", "P4"},
        {{"AuthenticAMD", 15, 5, 0, 0, true}, "AMD Opteron", "P4"},
        {{"AuthenticAMD", 6, 10, 0, 0, false}, "AMD Athlon XP/MP/XP-M (Barton)", "P2"},
        {{"AuthenticAMD", 6, 5, 0, 0, false}, "AMD Athlon (unknown)", "P2"},
        {{"AuthenticAMD", 5, 0, 0, 0, false}, "Unsupported Ancient AMD Processor", "P4"},
        {{"AuthenticAMD", 16, 0, 0, 0, false}, "Unknown Future AMD Processor", "P4"},
        {{"GenuineIntel", 6, 15, 0, 0, true}, "Intel Core 2", "P4"},
        {{"GenuineIntel", 6, 13, 0, 0, true}, "Intel Pentium M", "P4"},
        {{"GenuineIntel", 6, 13, 0, 0, false}, "Intel Pentium M", "P2"},
        {{"GenuineIntel", 6, 8, 0, 0, true}, "Intel Pentium III", "P2"},
        {{"GenuineIntel", 6, 2, 0, 0, true}, "Intel Pentium ???", "P2"},
        {{"GenuineIntel", 15, 2, 12, 0, true}, "Intel Xeon MP", "P4"},
        {{"GenuineIntel", 15, 2, 3, 0, true}, "Intel Pentium 4", "P4"},
        {{"GenuineIntel", 5, 2, 0, 0, false}, "Unsupported Ancient Intel Processor", "P4"},
        {{"CentaurHauls", 6, 2, 0, 0, false}, "Unknown Processor", "P4"},
    };
    for (const Case& c : cases) {
        // A new string for each row, so that a class left from the row before cannot pass for this
        // one's.
        std::string processorClass;
        EXPECT_EQ(NameX86Processor(c.identity, &processorClass), c.name) << c.name;
        EXPECT_EQ(processorClass, c.processorClass) << c.name;
    }
}

TEST(MachineDescription, ThisMachineFitsTheBufferAndEndsWithItsProcessor)
{
    // The 8 extra bytes and the fill make a write beyond the permitted size visible: the byte at
    // kMachineDescriptionSize + 1 must still be 'x' afterwards.
    char buffer[kMachineDescriptionSize + 8];
    std::memset(buffer, 'x', sizeof buffer);
    DescribeMachine(buffer);
    EXPECT_LT(std::strlen(buffer), kMachineDescriptionSize);
    EXPECT_EQ(buffer[kMachineDescriptionSize + 1], 'x');
    const std::string text = buffer;
    const std::string processor = DescribeProcessor();
    // Without this check a text shorter than the processor name would make the subtraction below
    // wrap around, and substr would throw.
    ASSERT_GE(text.size(), processor.size());
    EXPECT_EQ(text.substr(text.size() - processor.size()), processor);
    EXPECT_TRUE(text.find(" Mhz ") != std::string::npos || text.find(" Ghz ") != std::string::npos)
        << text;
}

TEST(MachineDescription, TheProcessorIsTheModelNameTheSystemReports)
{
    // The first processor's name counts, and blanks around it are dropped. A report with no name
    // line, an empty name or no text at all gives an empty string.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"processor\t: 0\nvendor_id\t: AuthenticAMD\ncpu family\t: 25\nmodel\t\t: 1\n"
         "model name\t: AMD EPYC 7763 64-Core Processor\nstepping\t: 1\n"
         "processor\t: 1\nmodel name\t: Second Processor\n",
         "AMD EPYC 7763 64-Core Processor"},
        // "model" alone is the numeric model, not the name.
        {"model\t\t: 1\nmodel name\t:   Intel(R) Xeon(R) CPU  \n", "Intel(R) Xeon(R) CPU"},
        {"processor\t: 0\nmodel\t\t: 1\n", ""},
        {"model name\t:\n", ""},
        {"", ""},
    };
    for (const auto& [cpuinfo, name] : cases)
        EXPECT_EQ(ProcessorModelName(cpuinfo), name) << cpuinfo;
    // This machine's own report, read here independently of the code above.
    std::ifstream file("/proc/cpuinfo");
    std::string line;
    std::string reported;
    // Stops at the first line that begins with "model name". The + 2 steps over the colon and the
    // blank after it.
    while (reported.empty() && std::getline(file, line))
        if (line.rfind("model name", 0) == 0)
            reported = line.substr(line.find(':') + 2);
    ASSERT_FALSE(reported.empty()) << "this machine reports no processor model name";
    // DescribeProcessor gives at most 79 characters, so a longer reported name is cut to that
    // length before comparing; a shorter one is compared whole.
    EXPECT_EQ(std::string(DescribeProcessor()), reported.substr(0, 79));
}
