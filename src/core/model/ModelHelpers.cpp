#include "core/model/ModelHelpers.h"

#include "core/storage/StringHelpers.h"
#include "core/storage/Token.h"
#include "core/surfaces/Volume.h"
#include "util/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace {

const std::string kBlanks = " \t\n\r";

// Reads a key from the start of `text` and answers the rest after it.
std::string ScanLeadingKey(const std::string& text, std::string& key)
{
    if (!text.empty() && text[0] == '"') {
        size_t end = 0;
        ScanToken(text, end, key);
        return text.substr(end);
    }
    size_t end = 0;
    ScanKey(text, end, key);
    return text.substr(end);
}

// The rest trimmed on the left, or empty unless it then starts with `lead`.
std::string ExpectLead(std::string rest, char lead)
{
    TrimLeft(rest, kBlanks);
    if (!rest.empty() && rest[0] != lead)
        rest.clear();
    return rest;
}

int Gradient(const FloatVector& p, float out[3], const CVolume& volume, float step, float sign)
{
    float f0 = volume.Interpolate(p.x, p.y, p.z);
    if (std::isnan(f0))
        f0 = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        float minus[3] = {p.x, p.y, p.z};
        float plus[3] = {p.x, p.y, p.z};
        minus[axis] -= step;
        plus[axis] += step;
        float vm = volume.Interpolate(minus[0], minus[1], minus[2]);
        float vp = volume.Interpolate(plus[0], plus[1], plus[2]);
        // A one-sided difference spans half the distance.
        float factor = 1.0f;
        if (std::isnan(vm)) {
            vm = f0;
            factor = 2.0f;
        }
        if (std::isnan(vp)) {
            vp = f0;
            factor = 2.0f;
        }
        out[axis] = sign * factor * (vm - vp);
    }
    return normalizeVector3f(out);
}

} // namespace

std::string RemoveBlanksOutsideQuotes(const std::string& text)
{
    enum class State
    {
        Outside,
        InDouble,
        InSingle
    };
    State state = State::Outside;
    std::string result;
    result.reserve(text.size());
    char previous = '\0';
    for (char c : text) {
        switch (state) {
        case State::Outside:
            if (c == '"')
                state = State::InDouble;
            else if (c == '\'')
                state = State::InSingle;
            break;
        case State::InDouble:
            if (c == '"' && previous != '\\')
                state = State::Outside;
            break;
        case State::InSingle:
            if (c == '\'' && previous != '\\')
                state = State::Outside;
            break;
        }
        if (!(c == ' ' && state == State::Outside))
            result += c;
        previous = c;
    }
    return result;
}

void SplitKeyAndRule(const std::string& line, std::string& key, std::string& rule)
{
    key.clear();
    rule.clear();
    std::string text = line;
    Trim(text, kBlanks);
    if (text.empty())
        return;
    const std::string rest = ExpectLead(ScanLeadingKey(text, key), '=');
    rule = RemoveBlanksOutsideQuotes(rest);
}

void SplitKeyPairAndRule(const std::string& line, std::string& secondKey, std::string& firstKey,
                         std::string& rule)
{
    secondKey.clear();
    firstKey.clear();
    rule.clear();
    std::string text = line;
    Trim(text, kBlanks);
    if (text.empty())
        return;
    std::string rest = ExpectLead(ScanLeadingKey(text, firstKey), ',');
    if (!rest.empty())
        rest.erase(0, 1);
    TrimLeft(rest, kBlanks);
    rest = ExpectLead(ScanLeadingKey(rest, secondKey), '=');
    rule = RemoveBlanksOutsideQuotes(rest);
}

int VolumeGradient(const FloatVector& point, float out[3], const CVolume& volume)
{
    return Gradient(point, out, volume, 0.99f * volume.m_h, 1.0f);
}

int VolumeGradientUphill(const FloatVector& point, float out[3], const CVolume& volume)
{
    return Gradient(point, out, volume, 0.5f * volume.m_h, -1.0f);
}

float InterpolateTriangleValue(const FloatVector& p, const FloatVector& a, const FloatVector& b,
                               const FloatVector& c, float va, float vb, float vc)
{
    constexpr float kMinDeterminant = 1e-5f;
    const float ab[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const float ac[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    const float ap[3] = {p.x - a.x, p.y - a.y, p.z - a.z};
    // Solve ap = s * ab + t * ac in the first projection that is not degenerate.
    const int projections[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& axes : projections) {
        const int i = axes[0];
        const int j = axes[1];
        const float det = ab[i] * ac[j] - ab[j] * ac[i];
        if (std::fabs(det) <= kMinDeterminant)
            continue;
        const float s = (ap[i] * ac[j] - ap[j] * ac[i]) / det;
        const float t = (ab[i] * ap[j] - ab[j] * ap[i]) / det;
        const float value = va + s * (vb - va) + t * (vc - va);
        const float low = std::min({va, vb, vc});
        const float high = std::max({va, vb, vc});
        return std::clamp(value, low, high);
    }
    return (va + vb + vc) / 3.0f;
}
