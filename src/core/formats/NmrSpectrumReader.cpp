/*
 * Turns the "spectrum" and "peak" elements of an XML document into two-row matrices in a property
 * archive, using expat's callbacks. Read creates the parser and a parse state on its stack, and
 * ParseStream feeds the bytes. While they are parsed, the start handler resets or fills the
 * state's peak lists and the end handler stores them. The handlers reach that state only through
 * expat's user data pointer, so it has to be set before the first byte is parsed.
 */
#include "core/formats/NmrSpectrumReader.h"

#include "core/records/PropertyArchive.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "core/storage/Token.h"

#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Files that are not in memory are handed to the parser in pieces of this size.
constexpr uint32_t kChunkSize = 65536;
constexpr std::size_t kMaxErrorText = 1023;

// What the element handlers collect while one document is parsed.
struct CNmrParseState
{
    // Borrowed from the caller; set before parsing, as EndSpectrum uses it without a null test.
    CPropertyArchive* pArchive = nullptr;
    int32_t defaultNucleus = 0;
    int32_t nucleus = 0;
    int spectrumDepth = 0; // peaks count only inside a spectrum
    std::vector<double> shifts;
    std::vector<double> heights; // as long as shifts
    uint64_t changes = 0;
};

// Lets the smart pointer free the parser on every return path of Read.
struct CParserFree
{
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using CParserPtr = std::unique_ptr<XML_ParserStruct, CParserFree>;

int32_t NucleusOf(const XML_Char* type, int32_t fallback)
{
    if (EqualsNoCase(type, "13C"))
        return 6;
    if (EqualsNoCase(type, "1H"))
        return 1;
    return fallback;
}

// A number attribute; blanks around it are allowed.
double AttributeNumber(const XML_Char* text)
{
    std::string value(text);
    Trim(value);
    return LeadingDouble(value);
}

void StartSpectrum(CNmrParseState& state, const XML_Char** attributes)
{
    ++state.spectrumDepth;
    // Clearing here keeps peaks of an earlier spectrum out of this one, and resetting the nucleus
    // keeps its type from carrying over.
    state.shifts.clear();
    state.heights.clear();
    state.nucleus = state.defaultNucleus;
    // Expat passes names and values alternately and ends the array with a null, hence the step of
    // 2 and the value at i + 1.
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        if (EqualsNoCase(attributes[i], "type"))
            state.nucleus = NucleusOf(attributes[i + 1], state.defaultNucleus);
    }
}

void AddPeak(CNmrParseState& state, const XML_Char** attributes)
{
    // A peak without "xValue" counts as shift 0, one without "peakHeight" as height 1.
    double shift = 0.0;
    double height = 1.0;
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        if (EqualsNoCase(attributes[i], "xValue"))
            shift = AttributeNumber(attributes[i + 1]);
        else if (EqualsNoCase(attributes[i], "peakHeight"))
            height = AttributeNumber(attributes[i + 1]);
    }
    // Both lists grow together, even when an attribute is missing; the matrix built in EndSpectrum
    // depends on equal lengths.
    state.shifts.push_back(shift);
    state.heights.push_back(height);
}

// A later spectrum of the same nucleus replaces an earlier one only when it
// has fewer peaks.
void EndSpectrum(CNmrParseState& state)
{
    --state.spectrumDepth;
    const auto count = static_cast<int32_t>(state.shifts.size());
    // A spectrum without peaks leaves the archive's entry as it is.
    if (count == 0)
        return;
    const char* key = state.nucleus == 1   ? "NMR_EXP_1"
                      : state.nucleus == 6 ? "NMR_EXP_6"
                                           : "NMR_EXP";
    int32_t rows = 0;
    int32_t cols = 0;
    // The entry compared may also predate this document. With 12 columns stored, a spectrum of 9
    // peaks replaces them, while one of 12 or 15 is dropped.
    if (state.pArchive->GetValues(key, rows, cols) == nullptr || cols > count) {
        // All shifts come first, then all heights: three peaks give s0 s1 s2 h0 h1 h2, stored as 2
        // rows of 3.
        std::vector<double> values = state.shifts;
        values.insert(values.end(), state.heights.begin(), state.heights.end());
        if (state.pArchive->SetValues(key, 2, count, values.data()) != nullptr)
            state.changes = CNmrSpectrumReader::kChangeProperties;
    }
    state.shifts.clear();
    state.heights.clear();
}

void XMLCALL NmrStartElement(void* pUser, const XML_Char* name, const XML_Char** attributes)
{
    auto& state = *static_cast<CNmrParseState*>(pUser);
    if (EqualsNoCase(name, "spectrum"))
        StartSpectrum(state, attributes);
    else if (EqualsNoCase(name, "peak") && state.spectrumDepth > 0)
        AddPeak(state, attributes);
}

void XMLCALL NmrEndElement(void* pUser, const XML_Char* name)
{
    auto& state = *static_cast<CNmrParseState*>(pUser);
    if (EqualsNoCase(name, "spectrum") && state.spectrumDepth > 0)
        EndSpectrum(state);
}

void AddParseError(XML_Parser parser, CMsgStack& messages)
{
    std::string text;
    FormatString(text, "XML Parse error at line %d. %s",
                 static_cast<int>(XML_GetCurrentLineNumber(parser)),
                 XML_ErrorString(XML_GetErrorCode(parser)));
    if (text.size() > kMaxErrorText)
        text.resize(kMaxErrorText);
    messages.Add(kMsgFailure, text, __FILE__, __LINE__);
}

// Feeds the stream's bytes to the parser, the last piece marked final so that
// a document that stops early is reported.  False on a short read (no
// message) or a parse error (with its message).
bool ParseStream(XML_Parser parser, CStream& stream, int32_t size, CMsgStack& messages)
{
    // Data already in memory is parsed in place, in one final call.
    if (stream.GetData() != nullptr) {
        if (XML_Parse(parser, reinterpret_cast<const char*>(stream.GetData()), size, XML_TRUE) ==
            XML_STATUS_OK)
            return true;
        AddParseError(parser, messages);
        return false;
    }
    if (stream.Seek(0, SEEK_SET) != 0)
        return false;
    // The buffer never exceeds the data: 150000 bytes arrive as pieces of 65536, 65536 and 18928.
    std::vector<char> chunk(std::min<uint32_t>(kChunkSize, static_cast<uint32_t>(size)));
    for (auto remaining = static_cast<uint32_t>(size); remaining > 0;) {
        const uint32_t wanted = std::min<uint32_t>(remaining, static_cast<uint32_t>(chunk.size()));
        if (stream.Read(chunk.data(), wanted) != wanted)
            return false;
        // Subtracted before parsing, so that a remainder of 0 marks the last piece as final.
        remaining -= wanted;
        if (XML_Parse(parser, chunk.data(), static_cast<int>(wanted),
                      remaining == 0 ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
            AddParseError(parser, messages);
            return false;
        }
    }
    return true;
}

} // namespace

uint64_t CNmrSpectrumReader::Read(CStream& stream, int32_t defaultNucleus,
                                  CPropertyArchive& archive, CMsgStack& messages) const
{
    const int32_t size = stream.GetSize();
    if (size < 0) {
        messages.Add(kMsgFailure, "Bad stream sent to XML parser.", __FILE__, __LINE__);
        return 0;
    }
    CParserPtr parser(XML_ParserCreate(nullptr));
    if (!parser) {
        messages.Add(kMsgFailure, "Couldn't allocate memory for XML parser.", __FILE__, __LINE__);
        return 0;
    }
    // Returns without a message; expat would report an empty final document as an error.
    if (size == 0)
        return 0;
    CNmrParseState state;
    state.pArchive = &archive;
    state.defaultNucleus = defaultNucleus;
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), NmrStartElement, NmrEndElement);
    if (!ParseStream(parser.get(), stream, size, messages))
        return 0;
    return state.changes;
}

uint64_t ReadNMRSpectrumXML(CStream& stream, int32_t defaultNucleus, CPropertyArchive& archive,
                            CMsgStack& messages)
{
    return CNmrSpectrumReader().Read(stream, defaultNucleus, archive, messages);
}
