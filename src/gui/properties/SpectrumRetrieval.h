#pragma once

// Reference spectra fetched for the molecules of the current document: each
// molecule's address is built from a template of the preferences, the answer
// downloaded in a modal dialog and read into the molecule's property archive.
// IR and UV-vis spectra are found by CAS number (through the molecular
// database's name index) and come as JCAMP-DX; NMR spectra are found by InChI
// and come as an XML peak list.
#include <functional>
#include <string>

class QWidget;

struct CSpectrumSource
{
    std::string m_template;        // "%type" and "%cas" or "%inchi" in an https address
    std::string m_type;            // what "%type" becomes
    std::string m_experimentalKey; // what a read stores
    int m_nucleus = 0;             // NMR: the atomic number; 0: JCAMP-DX by CAS number
};

// The sources of the three widgets, with the templates of the preferences.
CSpectrumSource IRSource();
CSpectrumSource UVvisSource();
CSpectrumSource NMRSource(int nucleus);

// The address of one molecule: every placeholder replaced, as text, by its
// percent-encoded value.
std::string SpectrumAddress(std::string urlTemplate, const std::string& placeholder,
                            const std::string& value);

// Downloads and reads the spectra of the document's molecules (all of them up
// to 100, else 100 from the focus molecule on).  A molecule without data asks
// whether to go on (the last one only informs); a failed or cancelled download
// ends the scan.  Message boxes belong to the spectra panel above `caller`.
// True when at least one molecule now holds a spectrum it read.
bool RetrieveReferenceSpectra(const CSpectrumSource& source, QWidget& caller);
// The source's experimental spectrum for the current document's focus
// molecule: true at once when it holds one already, otherwise the reference
// spectra retrieved as above, with `scanning` true meanwhile and
// `showScanning` called when the scan starts; false without a document.
bool RetrieveExperimentalSpectrum(const CSpectrumSource& source, QWidget& caller, bool& scanning,
                                  const std::function<void()>& showScanning);
