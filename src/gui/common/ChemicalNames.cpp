#include "gui/common/ChemicalNames.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace {

constexpr int kMaxPostfixGroups = 4;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Character classes as tables: the comparison runs inside sort routines.
struct CCharClasses
{
    bool m_prefix[256] = {};
    bool m_separator[256] = {};

    constexpr CCharClasses()
    {
        for (char c = '0'; c <= '9'; ++c)
            m_prefix[static_cast<unsigned char>(c)] = true;
        for (const char* p = "-,[]\"'._:$!"; *p != 0; ++p)
            m_prefix[static_cast<unsigned char>(*p)] = true;
        for (const char* p = " .-:,#~%+_"; *p != 0; ++p)
            m_separator[static_cast<unsigned char>(*p)] = true;
    }
};

constexpr CCharClasses kClasses;

bool IsPrefixChar(char c)
{
    return kClasses.m_prefix[static_cast<unsigned char>(c)];
}

bool IsSeparatorChar(char c)
{
    return kClasses.m_separator[static_cast<unsigned char>(c)];
}

// Prefix characters at i: 0 when s[i] starts the root (one-letter locants
// such as "p-", "R,S-" or "p''" belong to the prefix).
int PrefixRunAt(const char* s, int i, int n)
{
    const char next = i + 1 < n ? s[i + 1] : 0;
    if (next == ',' || next == '-')
        return 2;
    if (next == '\'' || next == '"') {
        int j = i + 2;
        while (j < n && s[j] == '\'')
            ++j;
        return j - i;
    }
    if (i + 2 < n && s[i] == 'm' && s[i + 1] == 'u' && s[i + 2] == '!')
        return 3;
    return 0;
}

// The numeric tail ending at lastDigit: root end, separator, postfix and zeros.
void SplitNumericTail(const char* s, int lastDigit, CChemicalNameSplit& split)
{
    int p = lastDigit;
    int k = p;
    for (int groups = 0;;) {
        k = p;
        while (k >= 0 && IsDigit(s[k]))
            --k;
        split.m_rootEnd = k;
        if (k < 2 || !IsSeparatorChar(s[k]))
            break;
        split.m_separator = s[k];
        split.m_rootEnd = k - 1;
        if (!IsDigit(s[k - 1]))
            break;
        // A separator between two digit groups of a version-like postfix.
        split.m_separator = 0;
        p = k - 1;
        if (++groups == kMaxPostfixGroups)
            break;
    }
    int start = k + 1;
    int zeros = 0;
    while (s[start + zeros] == '0')
        ++zeros;
    split.m_zeros = zeros;
    split.m_postStart = start + zeros;
}

int Sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// Compares two spans character by character as signed 8-bit values; a span
// that is a proper beginning of the other sorts first.
int CompareSpans(const char* a, int lengthA, const char* b, int lengthB)
{
    for (int i = 0; i < lengthA && i < lengthB; ++i) {
        const auto ca = static_cast<signed char>(a[i]);
        const auto cb = static_cast<signed char>(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return Sign(lengthA - lengthB);
}

// The decimal number at s, clamped to a 32-bit int; a postfix group holds
// digits only, so no blanks or sign come before it.
long ClampedNumber(const char* s, const char** end)
{
    long value = 0;
    while (IsDigit(*s)) {
        if (value <= INT_MAX)
            value = value * 10 + (*s - '0');
        ++s;
    }
    *end = s;
    return value > INT_MAX ? INT_MAX : value;
}

int ComparePostfixes(const char* a, const char* b)
{
    for (int group = 0; group < kMaxPostfixGroups; ++group) {
        int zerosA = 0;
        int zerosB = 0;
        while (*a == '0') {
            ++a;
            ++zerosA;
        }
        while (*b == '0') {
            ++b;
            ++zerosB;
        }
        const char* endA = nullptr;
        const char* endB = nullptr;
        const long valueA = ClampedNumber(a, &endA);
        const long valueB = ClampedNumber(b, &endB);
        if (valueA != valueB)
            return valueA < valueB ? -1 : 1;
        if (zerosA != zerosB)
            return zerosA < zerosB ? -1 : 1;
        a = endA;
        b = endB;
        if (*a == 0)
            return *b == 0 ? 0 : -1;
        if (*b == 0)
            return 1;
        const auto ca = static_cast<signed char>(*a);
        const auto cb = static_cast<signed char>(*b);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++a;
        ++b;
    }
    return 0;
}

} // namespace

CChemicalNameSplit SplitChemicalName(const char* s)
{
    CChemicalNameSplit split;
    const int n = static_cast<int>(std::strlen(s));
    int depth = 0;
    int lastBreak = -1;
    // Only the prefix needs a forward walk; the tail is read from the end.
    for (int i = 0; i < n && split.m_rootStart < 0; ++i) {
        const char c = s[i];
        if (IsPrefixChar(c))
            continue;
        if (c == '(' || c == ')') {
            depth += c == '(' ? 1 : -1;
            continue;
        }
        if (depth > 0)
            continue;
        if (const int run = PrefixRunAt(s, i, n)) {
            i += run - 1;
            continue;
        }
        if (depth == 0) {
            split.m_rootStart = i;
            split.m_prefixEnd = i - 1;
        } else {
            lastBreak = i; // more ')' than '(' so far
        }
    }
    // Every digit is a prefix character or lies after the root start, so the
    // last digit of the name is the last character or the one before it
    // exactly when those are digits.
    int lastDigit = -1;
    if (n > 0 && IsDigit(s[n - 1]))
        lastDigit = n - 1;
    else if (n > 1 && IsDigit(s[n - 2]))
        lastDigit = n - 2;
    if (split.m_rootStart < 0) {
        split.m_rootStart = lastBreak <= 0 ? 0 : lastBreak;
        split.m_prefixEnd = lastBreak <= 0 ? -1 : lastBreak - 1;
    }
    split.m_rootEnd = n - 1;

    const char last = n > 0 ? s[n - 1] : 0;
    if (n > 0 && lastDigit == n - 1) {
        SplitNumericTail(s, lastDigit, split);
    } else if (n > 1 && IsSeparatorChar(last) && lastDigit == n - 2) {
        SplitNumericTail(s, lastDigit, split);
    } else if (n == 0) {
        // Nothing before the string is read: the empty name is a postfix of
        // value 0 without a root.
        split.m_postStart = 0;
        split.m_zeros = 0;
    } else {
        if (IsSeparatorChar(last)) {
            split.m_separator = last;
            split.m_rootEnd = n - 2;
        }
        split.m_postStart = -1;
        split.m_zeros = 0;
    }
    if (split.m_postStart == split.m_zeros)
        split.m_rootStart = -1;
    return split;
}

CChemicalNameKey::CChemicalNameKey() : CChemicalNameKey("") {}

CChemicalNameKey::CChemicalNameKey(const char* name)
    : m_pName(name), m_split(SplitChemicalName(name))
{}

int CompareChemicalNames(const char* a, const char* b)
{
    return CompareChemicalNameKeys(CChemicalNameKey(a), CChemicalNameKey(b));
}

int CompareChemicalNameKeys(const CChemicalNameKey& keyA, const CChemicalNameKey& keyB)
{
    const char* a = keyA.m_pName;
    const char* b = keyB.m_pName;
    const CChemicalNameSplit& sa = keyA.m_split;
    const CChemicalNameSplit& sb = keyB.m_split;

    const bool rootA = sa.m_rootStart >= 0;
    const bool rootB = sb.m_rootStart >= 0;
    if (rootA != rootB)
        return rootA ? 1 : -1;
    if (rootA) {
        const int order = CompareSpans(a + sa.m_rootStart, sa.m_rootEnd - sa.m_rootStart + 1,
                                       b + sb.m_rootStart, sb.m_rootEnd - sb.m_rootStart + 1);
        if (order != 0)
            return order;
    }

    const bool prefixA = sa.m_prefixEnd >= 0;
    const bool prefixB = sb.m_prefixEnd >= 0;
    if (prefixA != prefixB)
        return prefixA ? 1 : -1;
    if (prefixA) {
        const int order = CompareSpans(a, sa.m_rootStart, b, sb.m_rootStart);
        if (order != 0)
            return order;
    }

    if (sa.m_separator != sb.m_separator)
        return static_cast<signed char>(sa.m_separator) < static_cast<signed char>(sb.m_separator)
                   ? -1
                   : 1;

    const bool postA = sa.m_postStart >= 0;
    const bool postB = sb.m_postStart >= 0;
    if (postA != postB)
        return postA ? 1 : -1;
    if (postA) {
        const int order = ComparePostfixes(a + sa.m_postStart, b + sb.m_postStart);
        if (order != 0)
            return order;
    }

    if (sa.m_zeros != sb.m_zeros)
        return sa.m_zeros < sb.m_zeros ? -1 : 1;
    return 0;
}

int CompareChemicalNamePointers(const void* a, const void* b)
{
    return CompareChemicalNames(*static_cast<const char* const*>(a),
                                *static_cast<const char* const*>(b));
}

void SortChemicalNames(std::vector<std::string>& names)
{
    // Each key beside the name's place: the sort moves small keys, and the
    // names move once, at the end.
    struct CPlacedKey
    {
        CChemicalNameKey key;
        size_t place;
    };
    std::vector<CPlacedKey> keys;
    keys.reserve(names.size());
    for (size_t k = 0; k < names.size(); ++k)
        keys.push_back({CChemicalNameKey(names[k].c_str()), k});
    std::sort(keys.begin(), keys.end(), [](const CPlacedKey& a, const CPlacedKey& b) {
        return CompareChemicalNameKeys(a.key, b.key) == -1;
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const CPlacedKey& placed : keys)
        sorted.push_back(std::move(names[placed.place]));
    names = std::move(sorted);
}
