#pragma once

#include <cstdint>
#include <string>

// One-line descriptions of the computer for the job monitor's status line.

// Size of the caller's buffer for DescribeMachine.
constexpr size_t kMachineDescriptionSize = 288;

// Writes "<model> <clock> [n processor] <processor>" into buffer, which holds
// kMachineDescriptionSize characters; the text is cut to fit.
void DescribeMachine(char* buffer);
// The processor's name: a constant text or the process-wide x86 buffer,
// which holds the model name the system reports when it reports one.
const char* DescribeProcessor();
// The value of the first "model name" line of /proc/cpuinfo text; empty when
// there is none.
std::string ProcessorModelName(const std::string& cpuinfo);
// Names the x86 processor from CPUID.  0, or 1 when the processor does not
// report its family (nothing written).  Either output may be null.
int DescribeX86Processor(char* pName, char* pClass);

// The pieces DescribeMachine joins, kept apart so that each rule can be
// checked without the machine it describes.
std::string FormatMachineDescription(const std::string& modelName, uint64_t clockHz,
                                     int processorCount, const std::string& processorName);
// The PowerPC processor codes of the old platform; null when not listed.
const char* PowerPcProcessorName(uint32_t code);
// The processor generation of a hardware model identifier; null when not listed.
const char* HardwareModelProcessorName(const std::string& model);

// What CPUID tells of an x86 processor.
struct CX86Identity
{
    std::string m_vendor; // 12 characters from leaf 0
    int m_family = 0;
    int m_model = 0;
    int m_brandId8 = 0;  // leaf 1 EBX bits 0-7
    int m_brandId12 = 0; // leaf 0x80000001 EBX bits 0-11, AMD only
    bool m_sse2 = false;
};
// The processor's name and class ("P4" or "P2") from its identity.
std::string NameX86Processor(const CX86Identity& identity, std::string* pClass = nullptr);
