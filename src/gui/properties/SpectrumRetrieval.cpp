/*
 * Fetches reference spectra over the network and stores them in the document's molecules.
 * RetrieveExperimentalSpectrum is the entry for one focus molecule and skips the network when the
 * data is there; otherwise RetrieveReferenceSpectra walks the molecules and calls FetchOne, which
 * builds the address, downloads the answer and parses it. A source with nucleus 0 takes the CAS
 * and JCAMP route, any other nucleus the InChI and NMR route, and this choice must agree in the
 * address, the missing-data test and the reader.
 */
#include "gui/properties/SpectrumRetrieval.h"

#include "core/molecule/Molecule.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "gui/common/NameDatabase.h"
#include "gui/dialogs/HttpWindow.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/ErrorLog.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/properties/SpectraPanel.h"
#include "gui/properties/SpectrumPlots.h"

#include <QByteArray>
#include <QScopeGuard>
#include <QString>

#include <algorithm>
#include <optional>
#include <string>

namespace {

constexpr int kMostMoleculesScanned = 100;

// The outcome steers the scan: after Read it goes on, after Missing the user is told and may
// cancel, and Stop ends it without a further message.
enum class Fetch
{
    Read,
    Missing,
    Stop
};

// The molecule's address; empty when it has none (no CAS number known).
std::string MoleculeAddress(const CSpectrumSource& source, const std::string& urlTemplate,
                            CMolecule& molecule)
{
    if (source.m_nucleus != 0)
        return SpectrumAddress(urlTemplate, "%inchi", molecule.GetInChI());
    std::string key;
    (void)molecule.GetSmiles(key);
    std::string name;
    uint32_t cas = 0;
    // A CAS number of 0 counts as unknown, as does a failed lookup; the empty address then makes
    // FetchOne answer Missing without any download.
    if (!MoleculeNameIndex().LookupName(key, name, cas) || cas == 0)
        return {};
    std::string number;
    return SpectrumAddress(urlTemplate, "%cas", FormatString(number, "%u", cas));
}

// The body of the answer; nullopt when the download failed or was cancelled
// (the dialog has told the user).
std::optional<std::string> Download(const std::string& address)
{
    HttpWindow window(QString::fromStdString(address));
    window.show();
    window.downloadFile();
    if (window.exec() != QDialog::Accepted)
        return std::nullopt;
    return window.Data().toLatin1().toStdString();
}

// In test mode the last NMR answer stays in the error log, one tag a line.
void LogAnswer(std::string text)
{
    // Breaking between adjacent tags turns "<a><b>" into two lines, "<a>" and "<b>".
    ReplaceAll(text, "><", ">\n<");
    CStream& log = ErrorLogStream();
    log.Truncate();
    (void)log.WriteText(text);
}

// The "No such molecule" text is looked for only in NMR answers; for the other sources just an
// empty body counts as missing here, and unusable text is caught later by ReadInto.
bool IsMissing(const CSpectrumSource& source, const std::string& text)
{
    return text.empty() ||
           (source.m_nucleus != 0 && text.find("No such molecule") != std::string::npos);
}

// Reads the text into the molecule; true when the molecule then holds the
// family's spectrum.
bool ReadInto(const CSpectrumSource& source, std::string text, CMolecule& molecule)
{
    // The text is a copy owned by this call, so the stream gets a writable buffer that outlives
    // it.
    CStream stream;
    if (!stream.AttachBuffer(text.data(), "r", static_cast<uint32_t>(text.size())))
        return false;
    CMsgStack messages;
    if (source.m_nucleus != 0)
        (void)molecule.ReadNMRSpectrum(stream, source.m_nucleus, messages);
    else
        (void)molecule.ReadJCAMPSpectrum(stream, messages);
    // The readers' own results are ignored; what decides is whether the property exists
    // afterwards, so a molecule that already held the spectrum also counts as read.
    int32_t rows = 0;
    int32_t columns = 0;
    return molecule.m_properties.GetDimensions(source.m_experimentalKey, rows, columns);
}

Fetch FetchOne(const CSpectrumSource& source, const std::string& urlTemplate, CMolecule& molecule)
{
    const std::string address = MoleculeAddress(source, urlTemplate, molecule);
    if (address.empty())
        return Fetch::Missing;
    const std::optional<std::string> text = Download(address);
    if (!text)
        return Fetch::Stop;
    if (source.m_nucleus != 0 && GetPreferences().m_testMode != 0)
        LogAnswer(*text);
    if (IsMissing(source, *text) || !ReadInto(source, *text, molecule))
        return Fetch::Missing;
    return Fetch::Read;
}

} // namespace

// The braces fill the struct by position, so the order must follow its members. The third value
// must equal the experimental key of the matching spectrum family, or a fetched spectrum would not
// be found for drawing.
CSpectrumSource IRSource()
{
    return {GetPreferences().m_irUrl, "IR", "IR_EXPERIMENTAL", 0};
}

CSpectrumSource UVvisSource()
{
    return {GetPreferences().m_uvUrl, "UVVis", "UVVIS_EXPERIMENTAL", 0};
}

CSpectrumSource NMRSource(int nucleus)
{
    return {GetPreferences().m_nmrUrl, nucleus == 1 ? "1H" : "13C",
            "NMR_EXP_" + std::to_string(nucleus), nucleus};
}

std::string SpectrumAddress(std::string urlTemplate, const std::string& placeholder,
                            const std::string& value)
{
    // Encoded, a value cannot end the query field or start another one
    // ("+", "/", "=" and "&" of an InChI); the hexadecimal digits are upper
    // case, so no encoded value spells a placeholder.
    const QByteArray encoded = QByteArray::fromStdString(value).toPercentEncoding();
    // As an example, the value "C=O" goes into the address as "C%3DO".
    ReplaceAll(urlTemplate, placeholder, encoded.toStdString());
    return urlTemplate;
}

bool RetrieveReferenceSpectra(const CSpectrumSource& source, QWidget& caller)
{
    CMsgBox box;
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return false;
    // The type is the same for the whole scan, so it is filled in once and only the molecule's own
    // placeholder is left for each address.
    const std::string urlTemplate = SpectrumAddress(source.m_template, "%type", source.m_type);
    SetMessageBoxParent(&caller, box);
    const int count = pDocument->MoleculeCount();
    int first = 0;
    int end = count;
    // With 250 molecules and the focus at index 200, the scan covers 200 to 249; with no focus
    // index, a negative value is raised to 0 and it covers 0 to 99.
    if (count > kMostMoleculesScanned) {
        first = std::max(pDocument->FocusIndex(), 0);
        end = std::min(count, first + kMostMoleculesScanned);
    }
    bool anyRead = false;
    for (int i = first; i < end; ++i) {
        CMolecule* pMolecule = pDocument->GetMolecule(i);
        if (pMolecule == nullptr)
            break;
        // The last molecule gets the other message type, since there is nothing left to cancel.
        const int32_t type = i == end - 1 ? kMsgLimit : kMsgOkCancel;
        const Fetch fetched = FetchOne(source, urlTemplate, *pMolecule);
        if (fetched == Fetch::Stop)
            break;
        if (fetched == Fetch::Missing) {
            const std::string text = "Experimental data not available for: " + pMolecule->GetPath();
            if (box.ShowMessage(type, text, "", 0) == kMsgBoxCancel)
                break;
            continue;
        }
        anyRead = true;
        pDocument->UpdateMainWindow();
    }
    // Spectra read before a cancel or a failed download are kept, so the answer can be true for a
    // scan that ended early.
    return anyRead;
}

bool RetrieveExperimentalSpectrum(const CSpectrumSource& source, QWidget& caller, bool& scanning,
                                  const std::function<void()>& showScanning)
{
    const CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return false;
    if (FocusHasProperty(pDocument, source.m_experimentalKey))
        return true;
    scanning = true;
    // The guard clears the flag on every way out, exceptions included. The flag must be set before
    // showScanning runs, so that the callback can already see it.
    const auto scanned = qScopeGuard([&scanning] { scanning = false; });
    showScanning();
    return RetrieveReferenceSpectra(source, caller);
}
