#pragma once

// The searcher of the PDB tab: downloads one Protein Data Bank entry by its
// identifier over https, reads every model of the entry into a molecule of
// its own and lists the models as hits; a hit row copies its model into a
// document.  Everything runs on the GUI thread.
#include "core/formats/ReadPDB.h"
#include "gui/databases/DBInterface.h"

#include <QString>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CHttpsDownload;
class QByteArray;

class CPDBList : public CDBInterface
{
    Q_OBJECT

public:
    explicit CPDBList(QWidget* pParent = nullptr);
    ~CPDBList() override;

    int HitsFound() const override { return m_hitCount; }
    int Progress() const override { return m_progress; }
    bool IsSearching() const override { return m_searching; }
    bool IsStopRequested() const override { return m_stopRequested; }
    void StopSearch() override;
    bool Retrieve(CQuorDoc* pDocument, int row) override;
    void LoadHit(CMolecule* pMolecule, const QString& id) override;
    int Search(CQuorDoc* pDocument) override;
    void SearchOptions() override {}
    bool CheckAvailable() override { return true; }
    void RetrieveOptions() override;
    bool RetrieveToNewDocument() const override;
    int HitCount() const override { return rowCount(); }

    // Sets the cell of an empty row to a hit's (the panel does so for each
    // hitAdded): the model's name, its model index kept with the cell.  The
    // table must not be sorting.
    void SetHitRow(int row, const CSearchHit& hit);
    // Appends the row of a hit.
    void AppendHitRow(const CSearchHit& hit);
    // The text of the current row; empty without one.
    QString CurrentPdbId() const;
    // Models of the last entry read.
    int ModelCount() const { return static_cast<int>(m_models.size()); }
    // Model index of the last entry read; null beyond them.
    const CMolecule* Model(int index) const
    {
        return index < 0 || index >= ModelCount() ? nullptr
                                                  : m_models[static_cast<size_t>(index)].get();
    }

    // The most models of an entry that are read and listed; tests lower it.
    int m_modelLimit = kPDBModelLimit;

    // A PDB identifier: a digit and three letters or digits, or "pdb_" and
    // eight letters or digits.
    static bool IsPdbId(const std::string& text);
    // The address of the entry under the template: the checked id,
    // percent-encoded, in place of every "%s"; the address must keep the
    // template's scheme, host and port.  Empty, with the reason in refusal,
    // when the id or the address is refused.
    static QString EntryUrl(const std::string& urlTemplate, const std::string& id,
                            QString& refusal);

signals:
    void complete(bool stopped);
    void clearHits();
    void hitAdded(CSearchHit hit);
    void hitsChanged(int hits);
    void progressChanged(int percent);

private slots:
    void httpDone();
    void httpDataReadProgress(qint64 done, qint64 total);

private:
    void Refuse(const QString& message);
    void SetProgress(int percent);
    // The downloaded entry's models as hits; false, the user told why, when
    // it gave none.
    bool ReadEntry();
    // False when the body holds no atoms.
    bool ReadModels(const QByteArray& body);
    void ShowFailure(const QString& text) const;
    QWidget* MessageParent() const;

    std::atomic<bool> m_searching{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<int> m_progress{0};
    CHttpsDownload* m_pDownload = nullptr;
    QString m_host;
    std::vector<std::unique_ptr<CMolecule>> m_models;
};
