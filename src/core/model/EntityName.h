#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>

// An entity's name, read like a const std::string and assigned from one.  A
// large read makes an atom and a bond per atom, with short names (C12, H7,
// Bond25), so a name of up to kInlineChars characters is kept inside the
// holder's own 8 bytes, where a std::string member would take 32 bytes of
// every entity.  A longer name takes a block of its own, cut from the read's
// arena while a CEntityArenaScope is open (a protein's Bond1234), else from
// the heap.
//
// Bytes: byte 0 odd holds an inline name, its length times 2 plus 1, the
// characters and their terminator following; otherwise the holder is a
// pointer to the block (its length, then the terminated characters; block
// addresses are even).
class CEntityName
{
public:
    using size_type = std::size_t;
    using const_iterator = const char*;
    static constexpr size_type npos = std::string::npos;
    static constexpr size_type kInlineChars = 6;

    CEntityName() noexcept { SetEmpty(); }
    explicit CEntityName(std::string_view text) { SetText(text); }
    CEntityName(const CEntityName& other) { SetText(other.view()); }
    CEntityName(CEntityName&& other) noexcept
    {
        std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        other.SetEmpty();
    }
    CEntityName& operator=(const CEntityName& other)
    {
        if (this != &other)
            Assign(other.view());
        return *this;
    }
    CEntityName& operator=(CEntityName&& other) noexcept
    {
        if (this != &other) {
            FreeBlock();
            std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
            other.SetEmpty();
        }
        return *this;
    }
    CEntityName& operator=(const std::string& text)
    {
        Assign(text);
        return *this;
    }
    CEntityName& operator=(const char* text)
    {
        Assign(text);
        return *this;
    }
    CEntityName& operator=(std::string_view text)
    {
        Assign(text);
        return *this;
    }
    ~CEntityName() { FreeBlock(); }

    size_type size() const { return IsInline() ? m_bytes[0] >> 1 : Block()->length; }
    size_type length() const { return size(); }
    bool empty() const { return size() == 0; }
    // Terminated, valid until the name changes.
    const char* c_str() const
    {
        return IsInline() ? reinterpret_cast<const char*>(m_bytes + 1)
                          : reinterpret_cast<const char*>(Block() + 1);
    }
    const char* data() const { return c_str(); }
    std::string_view view() const { return {c_str(), size()}; }
    std::string str() const { return std::string(c_str(), size()); }
    operator std::string() const { return str(); }
    operator std::string_view() const { return view(); }

    const_iterator begin() const { return c_str(); }
    const_iterator end() const { return c_str() + size(); }
    char operator[](size_type i) const { return c_str()[i]; }
    char front() const { return c_str()[0]; }
    char back() const { return c_str()[size() - 1]; }

    std::string substr(size_type position = 0, size_type count = npos) const
    {
        return str().substr(position, count);
    }
    size_type find(char c, size_type position = 0) const { return view().find(c, position); }
    size_type find(std::string_view text, size_type position = 0) const
    {
        return view().find(text, position);
    }
    size_type rfind(char c, size_type position = npos) const { return view().rfind(c, position); }
    size_type rfind(std::string_view text, size_type position = npos) const
    {
        return view().rfind(text, position);
    }
    size_type find_first_of(std::string_view chars, size_type position = 0) const
    {
        return view().find_first_of(chars, position);
    }
    int compare(std::string_view text) const { return view().compare(text); }
    int compare(size_type position, size_type count, std::string_view text) const
    {
        return view().compare(position, count, text);
    }

    void clear() { Assign(std::string_view()); }
    void assign(const char* text, size_type count) { Assign(std::string_view(text, count)); }
    CEntityName& operator+=(std::string_view text);
    CEntityName& operator+=(const std::string& text) { return *this += std::string_view(text); }
    CEntityName& operator+=(const CEntityName& text) { return *this += text.view(); }
    CEntityName& operator+=(const char* text) { return *this += std::string_view(text); }
    CEntityName& operator+=(char c) { return *this += std::string_view(&c, 1); }

    // Whether the name has a block of its own (longer than kInlineChars).
    bool InBlock() const { return !IsInline(); }
    // The bytes that block takes, in the arena or on the heap; 0 without one.
    std::size_t BlockRoom() const;
    // Whether that block was cut from an arena.
    bool BlockInArena() const;

private:
    // The head of a block; the characters and their terminator follow it.
    struct CBlock
    {
        uint32_t length;
    };

    bool IsInline() const { return (m_bytes[0] & 1) != 0; }
    CBlock* Block() const
    {
        CBlock* pBlock = nullptr;
        std::memcpy(&pBlock, m_bytes, sizeof pBlock);
        return pBlock;
    }
    void SetEmpty() noexcept
    {
        std::memset(m_bytes, 0, sizeof m_bytes);
        m_bytes[0] = 1;
    }
    void FreeBlock() noexcept;
    // Sets the text over an empty or freed holder.
    void SetText(std::string_view text);
    void Assign(std::string_view text);

    alignas(8) unsigned char m_bytes[8];
};

static_assert(sizeof(CEntityName) == 8);

inline bool operator==(const CEntityName& a, const CEntityName& b) { return a.view() == b.view(); }
inline bool operator==(const CEntityName& a, const std::string& b) { return a.view() == b; }
inline bool operator==(const std::string& a, const CEntityName& b) { return a == b.view(); }
inline bool operator==(const CEntityName& a, const char* b) { return a.view() == b; }
inline bool operator==(const char* a, const CEntityName& b) { return a == b.view(); }
inline bool operator==(const CEntityName& a, std::string_view b) { return a.view() == b; }
inline bool operator==(std::string_view a, const CEntityName& b) { return a == b.view(); }
inline bool operator!=(const CEntityName& a, const CEntityName& b) { return !(a == b); }
inline bool operator!=(const CEntityName& a, const std::string& b) { return !(a == b); }
inline bool operator!=(const std::string& a, const CEntityName& b) { return !(a == b); }
inline bool operator!=(const CEntityName& a, const char* b) { return !(a == b); }
inline bool operator!=(const char* a, const CEntityName& b) { return !(a == b); }
inline bool operator!=(const CEntityName& a, std::string_view b) { return !(a == b); }
inline bool operator!=(std::string_view a, const CEntityName& b) { return !(a == b); }
inline bool operator<(const CEntityName& a, const CEntityName& b) { return a.view() < b.view(); }
inline bool operator<(const CEntityName& a, const std::string& b) { return a.view() < b; }
inline bool operator<(const std::string& a, const CEntityName& b) { return a < b.view(); }

inline std::string operator+(const CEntityName& a, const CEntityName& b)
{
    return a.str().append(b.view());
}
inline std::string operator+(const CEntityName& a, const std::string& b)
{
    return a.str().append(b);
}
inline std::string operator+(const std::string& a, const CEntityName& b)
{
    return std::string(a).append(b.view());
}
inline std::string operator+(std::string&& a, const CEntityName& b)
{
    return std::move(a.append(b.view()));
}
inline std::string operator+(const CEntityName& a, const char* b) { return a.str().append(b); }
inline std::string operator+(const char* a, const CEntityName& b)
{
    return std::string(a).append(b.view());
}
inline std::string operator+(const CEntityName& a, char b) { return a.str() + b; }
inline std::string operator+(char a, const CEntityName& b)
{
    return std::string(1, a).append(b.view());
}

std::ostream& operator<<(std::ostream& out, const CEntityName& name);
