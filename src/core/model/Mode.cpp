/*
 * Keeps a list of modes and gives access to their values by index. The accessors for names,
 * frequencies and intensities, and all setters, treat a bad index as a failed assertion, whereas
 * the two displacement getters answer false, so callers may probe with those. Frequency and
 * intensity start as one particular NaN that marks them as unset.
 */
#include "core/model/Mode.h"

#include "platform/Assert.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace {

constexpr const char* kAssertSource = "VUZovu/Mode";
constexpr std::size_t kReservedDisplacements = 30;

} // namespace

double UnsetFrequency()
{
    // Copying the bits fixes the exact NaN pattern. A NaN never equals anything, itself included,
    // so a test for an unset value has to use isnan or compare bits, not ==.
    constexpr uint64_t kBits = 0x7FFF000000000000ull;
    double value = 0.0;
    std::memcpy(&value, &kBits, sizeof value);
    return value;
}

CMode::CMode() : m_frequency(UnsetFrequency()), m_intensity(UnsetFrequency()) {}

CMode::CMode(std::string name, std::string label)
    : m_name(std::move(name)), m_label(std::move(label)), m_frequency(UnsetFrequency()),
      m_intensity(UnsetFrequency())
{
    m_displacements.reserve(kReservedDisplacements);
}

std::size_t CModeList::LastIndex() const
{
    // The size is unsigned, so subtracting from an empty list would wrap to a huge index. An empty
    // list and a list of one both give 0; Count tells them apart.
    return m_modes.empty() ? 0 : m_modes.size() - 1;
}

void CModeList::Add(const std::string& name, const std::string& label)
{
    m_modes.emplace_back(name, label);
}

std::string CModeList::Name(std::size_t index) const
{
    if (index >= m_modes.size())
        FailAssertion(kAssertSource, __LINE__, "index < m_modes.size()");
    return m_modes[index].m_name;
}

std::string CModeList::Label(std::size_t index) const
{
    if (index >= m_modes.size())
        FailAssertion(kAssertSource, __LINE__, "index < m_modes.size()");
    return m_modes[index].m_label;
}

double CModeList::Frequency(std::size_t index) const
{
    if (index >= m_modes.size())
        FailAssertion(kAssertSource, __LINE__, "index < m_modes.size()");
    return m_modes[index].m_frequency;
}

void CModeList::SetFrequency(std::size_t index, double frequency)
{
    if (index >= m_modes.size())
        FailAssertion(kAssertSource, __LINE__, "index < m_modes.size()");
    m_modes[index].m_frequency = frequency;
}

double CModeList::Intensity(std::size_t index) const
{
    if (index >= m_modes.size())
        FailAssertion(kAssertSource, __LINE__, "index < m_modes.size()");
    return m_modes[index].m_intensity;
}

void CModeList::SetIntensity(std::size_t index, double intensity)
{
    if (index >= m_modes.size())
        FailAssertion(kAssertSource, __LINE__, "index < m_modes.size()");
    m_modes[index].m_intensity = intensity;
}

void CModeList::SetDisplacements(std::size_t index, const std::vector<CVector>& displacements)
{
    if (index >= m_modes.size())
        FailAssertion(kAssertSource, __LINE__, "index < m_modes.size()");
    // Replaces the whole set; its length is not compared with that of other modes.
    m_modes[index].m_displacements = displacements;
}

bool CModeList::HasDisplacements() const
{
    // Only entry 0 is examined, so true says nothing about the later entries.
    return !m_modes.empty() && !m_modes[0].m_displacements.empty();
}

bool CModeList::GetDisplacements(std::size_t index, std::vector<CVector>& out) const
{
    out.clear();
    if (index >= m_modes.size())
        return false;
    out = m_modes[index].m_displacements;
    // True means that the index was valid; the copied list may still be empty.
    return true;
}

bool CModeList::GetDisplacement(std::size_t modeIndex, std::size_t atomIndex, CVector& out) const
{
    if (modeIndex >= m_modes.size())
        return false;
    const std::vector<CVector>& vectors = m_modes[modeIndex].m_displacements;
    // Checked against this mode's own list, as modes may hold different numbers of vectors.
    if (atomIndex >= vectors.size())
        return false;
    out = vectors[atomIndex];
    return true;
}
