#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CMsgStack;
class CPropertyArchive;
class CStream;

// Reads an experimental spectrum written as JCAMP-DX labelled data records
// ("##LABEL=value") and stores each data record as a two-row matrix (abscissae,
// ordinates) in a property archive: infrared spectra under "IR_EXPERIMENTAL",
// UV-visible ones under "UVVIS_EXPERIMENTAL", others under the data label.
// Understands the "(X++(Y..Y))" and "(XY..XY)" forms with plain (AFFN) and
// SQZ numbers; the DIF and DUP forms are refused.  Header values persist from
// label to label, so one reader object serves one stream.
class CJcampReader
{
public:
    // Reads the whole stream.  False, with a message, as soon as a data record
    // fails; records stored before stay and nothing after it is read.  True
    // when every data record was stored, also when there was none.
    [[nodiscard]] bool Read(CStream& stream, CPropertyArchive& archive, CMsgStack& messages);
    // Applies one record: `label` upper-cased without separators, `value` as
    // read; `line` is the stream line on which the value starts.  False when a
    // data record fails.
    [[nodiscard]] bool ProcessLabel(const std::string& label, std::string value,
                                    CPropertyArchive& archive, CMsgStack& messages, int32_t line);

    // Finds the variable-list form at the start of a data value ("(X++(Y..Y))",
    // "(XY..XY)" or "(XYZ..XYZ)", blanks ignored, any case); the position just
    // after it, or 0 when the first line holds none.  `form` gets the form
    // read, in upper case.
    static std::size_t ParseDataFormat(std::string_view value, std::string& form);
    // Reads the numbers of one data line from `pos` on, in plain or SQZ form,
    // into `numbers` (cleared first); returns their count.  `pos` is left on
    // the line's newline, or at the end of the value.
    static int ParseNumbers(std::string_view value, std::size_t& pos, std::vector<double>& numbers);
    // The digits an SQZ character stands for ("@" "0", "A" "1", "a" "-1", ...);
    // empty for any other character.
    static std::string_view SqzDigits(char c);

private:
    // The points of one data record, abscissae and ordinates apart.
    struct CPoints
    {
        std::vector<double> x;
        std::vector<double> y;
    };
    enum class DataForm
    {
        Equidistant, // "(X++(Y..Y))"
        Pairs        // "(XY..XY)"
    };

    bool ReadDataRecord(const std::string& label, std::string_view data, DataForm form,
                        CPropertyArchive& archive, CMsgStack& messages, int32_t line);
    bool ReadPoints(const std::string& label, std::string_view data, DataForm form, CPoints& points,
                    CMsgStack& messages, int32_t line) const;
    void ConvertUnits(CPoints& points);
    void SetHeaderValue(const std::string& label, std::string_view value);

    int32_t m_xUnits = 1; // 1 wavenumbers ("1/CM"), 2 micrometres, 3 nanometres
    int32_t m_yUnits = 2; // 2 transmittance, 1 absorbance
    double m_firstX = 0.0;
    double m_lastX = 0.0;
    double m_firstY = 0.0;
    double m_minX = 0.0;
    double m_maxX = 0.0;
    double m_minY = 0.0;
    double m_maxY = 0.0;
    int32_t m_nPoints = 0;
    double m_yFactor = 1.0;
    double m_xFactor = 1.0;
    std::string m_dataName; // property key chosen by DATATYPE; empty: the data label
};
