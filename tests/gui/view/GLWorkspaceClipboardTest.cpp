/*
 * Covers the ways molecules and pictures enter and leave the workspace view: copy, cut and paste
 * through the clipboard, files dropped on the view, and trimmed images written to disk. The
 * clipboard tests go through the main window's commands, which act on the current document, so
 * making a new document redirects the next paste. Message boxes are answered from a queue and
 * their texts checked, since failures are reported there. The image tests move from the trimming
 * of a made-up picture to a capture of the real view and then to exported files.
 */
#include "../window/CommandsFixture.h"
#include "FileContents.h"
#include "core/model/Center.h"
#include "core/model/Link.h"
#include "core/records/Card.h"
#include "core/render/ColorTable.h"
#include "gui/document/QuorDocImageExport.h"
#include "gui/document/SaveDocument.h"
#include "gui/view/GLWorkspace.h"

#include <QClipboard>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <cmath>
#include <cstdint>
#include <string>

namespace {

// The MIME type under which the molecule bytes lie on the clipboard; it must match the workspace's
// own exactly or the payload is not found.
constexpr const char* kFormat = "Quorvat Molecule List R3";
// Record ids that open and close a molecule, used to build a stream with nothing between them.
constexpr uint32_t kMoleculeStart = 0xBD0002B0;
constexpr uint32_t kMoleculeEnd = 0xBD0002C0;

// The result is empty both when the clipboard holds nothing and when it holds other formats only.
QByteArray ClipboardPayload()
{
    const QMimeData* pData = QApplication::clipboard()->mimeData();
    return pData != nullptr ? pData->data(kFormat) : QByteArray();
}

void SetClipboardPayload(const QByteArray& bytes)
{
    // The clipboard takes ownership of the data in setMimeData, so it is not deleted here.
    auto* pData = new QMimeData;
    pData->setData(kFormat, bytes);
    QApplication::clipboard()->setMimeData(pData);
}

// Takes the bytes from the highest offset down, so 28 00 00 00 gives 40. The cast to uint8_t keeps
// a byte above 0x7F from being sign extended. The caller must make sure that offset + 3 lies
// within the string.
uint32_t LittleEndian32(const std::string& bytes, size_t offset)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(bytes[offset + static_cast<size_t>(i)]);
    return value;
}

// A white picture of factor x (100 x 60) with one black block.
QImage PictureWithBlock(int factor, const QRect& block)
{
    QImage image(100 * factor, 60 * factor, QImage::Format_ARGB32);
    image.fill(0xFFFFFFFF);
    // QRect's bottom and right are inclusive. A default QRect has them at -1, so the loops do not
    // run and the picture stays white.
    for (int y = block.top(); y <= block.bottom(); ++y)
        for (int x = block.left(); x <= block.right(); ++x)
            image.setPixel(x, y, 0xFF000000);
    return image;
}

class CClipboardTest : public CCommandsTest
{
protected:
    void SetUp() override
    {
        Window().resize(480, 360);
        QApplication::processEvents();
        m_pView = Window().GLWorkspace();
        m_pDocument = WaterDocument(1);
        // The clipboard is shared by the whole application, so an earlier test's payload would
        // otherwise still be there to paste.
        QApplication::clipboard()->clear();
    }

    // A new current document whose focus molecule is empty.
    CMolecule* EmptyTarget()
    {
        // The new document becomes the current one, so the next paste lands in it and not in the
        // water.
        CQuorDoc* pTarget = m_session.NewDocument();
        return pTarget->GetFocus();
    }

    // Every atom and bond of the water is picked.
    static void PickWater(CMolecule& water)
    {
        // The stack holds plain pointers to picked objects; the atoms and bonds remain owned by
        // the geometry.
        for (const auto& pAtom : water.m_geometry.m_atoms)
            water.m_geometry.m_stack.Push(pAtom.get());
        for (const auto& pLink : water.m_geometry.m_links)
            water.m_geometry.m_stack.Push(pLink.get());
    }

    CGLWorkspace* m_pView = nullptr;
    CQuorDoc* m_pDocument = nullptr;
};

TEST_F(CClipboardTest, CopyWithoutPicksPutsTheWholeMoleculeAndAnImage)
{
    Window().CopyTriggered();
    const QMimeData* pData = QApplication::clipboard()->mimeData();
    ASSERT_NE(pData, nullptr);
    EXPECT_TRUE(pData->hasImage());
    const QByteArray payload = pData->data(kFormat);
    ASSERT_GE(payload.size(), 8);
    CMolecule* pTarget = EmptyTarget();
    Window().PasteTriggered();
    EXPECT_EQ(pTarget->NumberOfAtoms(), 3);
    // Copying must leave the source as it was.
    EXPECT_EQ(m_pDocument->GetFocus()->NumberOfAtoms(), 3);
}

TEST_F(CClipboardTest, CopyWithPicksPutsThePickedPartCentred)
{
    // The water's centroid is at (0.24, 0.31, 0); a paste lands 1 A off on
    // every axis from where the copy put it.
    struct CCase
    {
        bool m_picked;
        double m_centroid[3];
    };
    // Without picks the molecule keeps its place, so the paste shifts 0.24 to 1.24, 0.31 to 1.31
    // and 0 to 1. With picks the copy is centred on the origin first, which leaves just the shift
    // of 1. The unpicked case has to come first, as nothing here takes the picks off again.
    for (const CCase& c : {CCase{false, {1.24, 1.31, 1.0}}, CCase{true, {1.0, 1.0, 1.0}}}) {
        SCOPED_TRACE(c.m_picked);
        CMolecule& water = *m_pDocument->GetFocus();
        if (c.m_picked)
            PickWater(water);
        Window().CopyTriggered();
        CMolecule* pTarget = EmptyTarget();
        Window().PasteTriggered();
        ASSERT_EQ(pTarget->NumberOfAtoms(), 3);
        double centroid[3] = {0, 0, 0};
        for (const auto& pAtom : pTarget->m_geometry.m_atoms) {
            double p[3];
            pAtom->GetPosition(p);
            for (int k = 0; k < 3; ++k)
                centroid[k] += p[k] / 3.0;
        }
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(centroid[k], c.m_centroid[k], 1e-6);
        EXPECT_EQ(water.NumberOfAtoms(), 3);
        // EmptyTarget made another document current, so the water's is put back for the next copy.
        ASSERT_EQ(CQuorSession::MakeCurrent(m_pDocument), 0);
    }
}

TEST_F(CClipboardTest, CutRemovesThePickedAtomsAndPastesThemBack)
{
    CMolecule& water = *m_pDocument->GetFocus();
    PickWater(water);
    Window().CutTriggered();
    // The emptied molecule stays in its document and is itself the target of the paste below.
    EXPECT_EQ(water.NumberOfAtoms(), 0);
    EXPECT_TRUE(CGLWorkspace::HasClipboardMolecule());
    Window().PasteTriggered();
    EXPECT_EQ(water.NumberOfAtoms(), 3);
}

// Closes every message box that comes up while it lives.
class CAcceptEveryBox : public CModalAnswerer
{
public:
    // The answerer in force before is remembered and put back by the destructor, so these objects
    // must end in the reverse order of their creation, as scopes ensure.
    CAcceptEveryBox() : m_pPrevious(GetModalAnswerer()) { SetModalAnswerer(this); }
    ~CAcceptEveryBox() override { SetModalAnswerer(m_pPrevious); }
    // A copy would restore the previous answerer a second time when it died.
    CAcceptEveryBox(const CAcceptEveryBox&) = delete;
    CAcceptEveryBox& operator=(const CAcceptEveryBox&) = delete;
    void Answer(QDialog& dialog) override { dialog.accept(); }
    std::optional<QString> AnswerPath(const QString&) override { return std::nullopt; }

private:
    CModalAnswerer* m_pPrevious;
};

TEST_F(CClipboardTest, BadPayloadsAreReportedAndChangeNothing)
{
    QByteArray endOnly;
    {
        CStream stream;
        ASSERT_TRUE(stream.OpenMemory());
        for (uint32_t id : {kMoleculeStart, kMoleculeEnd}) {
            CCard card;
            card.BeginRecord(id);
            ASSERT_TRUE(card.WriteRecord(&stream));
        }
        // QByteArray copies the bytes, so they outlive the stream, which ends with this block.
        endOnly = QByteArray(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
    }
    // A real payload is needed for the case that cuts one short.
    Window().CopyTriggered();
    const QByteArray whole = ClipboardPayload();
    struct CCase
    {
        const char* m_name;
        QByteArray m_payload;
        const char* m_message;
    };
    const CCase cases[] = {
        {"garbage", QByteArray("not a molecule at all"), "Header stream is corrupted."},
        {"cut short", whole.left(6), "Header stream is corrupted."},
        {"no geometry", endOnly, "Unexpected end of stream."},
        {"empty", QByteArray(), "Unexpected end of stream."},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        {
            // The Model Kit's clipboard entry reads a new payload at once and
            // reports what it could not read; this test is about the paste.
            CAcceptEveryBox acceptAll;
            SetClipboardPayload(c.m_payload);
        }
        // Created only after the accepting scope has closed, so that boxes raised by setting the
        // clipboard are not counted and exactly one must come from the paste.
        CQueuedAnswers answers;
        answers.Queue("OK");
        Window().PasteTriggered();
        ASSERT_EQ(answers.Asked().size(), 1u);
        // rfind with position 0 matches only at the start, so this tests a prefix and the message
        // may go on after it.
        EXPECT_EQ(answers.Asked()[0].m_text.rfind(c.m_message, 0), 0u);
        EXPECT_EQ(m_pDocument->GetFocus()->NumberOfAtoms(), 3);
    }
}

TEST_F(CClipboardTest, PasteIsEnabledOnlyForAWritableDocumentWithThePayload)
{
    // SetUp cleared the clipboard, so there is no payload yet although the document is writable.
    EXPECT_FALSE(CGLWorkspace::CanPaste());
    Window().CopyTriggered();
    EXPECT_TRUE(CGLWorkspace::CanPaste());
    // A read-only document refuses what would change it, paste and cut, while copying stays
    // possible with the same clipboard.
    m_pDocument->m_readOnly = 1;
    EXPECT_FALSE(CGLWorkspace::CanPaste());
    EXPECT_FALSE(CGLWorkspace::CanCut());
    EXPECT_TRUE(CGLWorkspace::CanCopy());
}

TEST_F(CClipboardTest, DropsTakeExistingFilesInOrderOrNothing)
{
    const std::string first = m_bundle.Path() + "/first.quorvat";
    const std::string second = m_bundle.Path() + "/second.quordir";
    WriteDocument(first, DocumentForm::Compound, {{"M0001"}});
    WriteDocument(second, DocumentForm::Directory, {{"M0001"}, {"M0002"}});
    const QUrl firstUrl = QUrl::fromLocalFile(QString::fromStdString(first));
    const QUrl secondUrl = QUrl::fromLocalFile(QString::fromStdString(second));
    const QUrl missing = QUrl::fromLocalFile(QString::fromStdString(m_bundle.Path() + "/gone.sdf"));
    struct CCase
    {
        const char* m_name;
        QList<QUrl> m_urls;
        std::vector<std::string> m_paths;
    };
    // An empty URL is passed over, but one file that does not exist voids the whole drop, even
    // with good files on either side of it.
    const CCase cases[] = {
        {"both", {firstUrl, secondUrl}, {first, second}},
        {"reversed", {secondUrl, firstUrl}, {second, first}},
        {"one missing", {firstUrl, missing, secondUrl}, {}},
        {"empty url skipped", {QUrl(), firstUrl}, {first}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        QMimeData data;
        data.setUrls(c.m_urls);
        EXPECT_EQ(CGLWorkspace::DroppedFiles(&data), c.m_paths);
    }

    QMimeData data;
    data.setUrls({secondUrl, firstUrl});
    // The count before the drop is also the index that the first newly opened document will get.
    const int before = m_session.Count();
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Straight to the view: a drop sent through the application needs a drag in progress.
    static_cast<QObject*>(m_pView)->event(&drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_EQ(m_session.Count(), before + 2);
    // The URLs were given in reverse, so this shows that documents open in the order of the drop
    // and not by name.
    EXPECT_EQ(m_session.GetDocument(before)->StoredPath(), second);
    EXPECT_EQ(m_session.GetDocument(before + 1)->StoredPath(), first);

    QMimeData refused;
    refused.setUrls({missing});
    QDropEvent refusedDrop(QPointF(10, 10), Qt::CopyAction, &refused, Qt::LeftButton,
                           Qt::NoModifier);
    // Starts out as not accepted, so that only the view's handler could change it.
    refusedDrop.setAccepted(false);
    static_cast<QObject*>(m_pView)->event(&refusedDrop);
    EXPECT_FALSE(refusedDrop.isAccepted());
    EXPECT_EQ(m_session.Count(), before + 2);
}

TEST(CGLWorkspaceTrim, TrimsToTheContentOrTheRubberBand)
{
    CGLWorkspace view;
    struct CCase
    {
        const char* m_name;
        int m_factor;
        QRect m_block;
        QRect m_band;
        QSize m_size;   // null: an empty image
        QPoint m_black; // a pixel of the result that must be black
    };
    // At factor 4 the block at (80, 40) sized 40 by 20 covers x 20 to 29 and y 10 to 14 of the
    // view, hence 10 by 5 after trimming. A band from x 18 to 22 is wide enough to crop: pixel (2,
    // 3) of its result is (20, 11) of the view, inside the block. With x 18 to 21 the band is
    // ignored and the content decides.
    const CCase cases[] = {
        {"content at factor 4", 4, QRect(80, 40, 40, 20), QRect(), QSize(10, 5), QPoint(5, 2)},
        {"content at factor 1", 1, QRect(10, 5, 7, 3), QRect(), QSize(7, 3), QPoint(0, 0)},
        {"band four wide crops", 4, QRect(80, 40, 40, 20), QRect(QPoint(18, 8), QPoint(22, 15)),
         QSize(4, 8), QPoint(2, 3)},
        {"band three wide trims to content", 4, QRect(80, 40, 40, 20),
         QRect(QPoint(18, 8), QPoint(21, 15)), QSize(10, 5), QPoint(5, 2)},
        {"empty scene", 4, QRect(), QRect(), QSize(), QPoint()},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        view.m_rubberBand = c.m_band;
        const QImage image =
            view.GetTrimmedImage(PictureWithBlock(c.m_factor, c.m_block), c.m_factor);
        // A default QSize is invalid, which marks the case where nothing was drawn and a null
        // image is due.
        if (!c.m_size.isValid()) {
            EXPECT_TRUE(image.isNull());
            continue;
        }
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.m_size);
        // The mask drops alpha, so only the colour has to be black.
        EXPECT_EQ(image.pixel(c.m_black) & 0xFFFFFF, 0u);
    }
}

TEST_F(CClipboardTest, CaptureIsTrimmedOnWhiteAndPutsTheViewBack)
{
    const uint32_t background = g_colorTable.m_entries[CColorTable::kBackground].m_color;
    // From x 3 to 5 the band is too narrow to crop, so the capture is trimmed to the drawing and
    // must come out wider than 4 pixels.
    const QRect band(QPoint(3, 3), QPoint(5, 4));
    m_pView->m_rubberBand = band;
    const QImage image = m_pView->GetHighRezImage(4);
    ASSERT_FALSE(image.isNull());
    EXPECT_LE(image.width(), m_pView->width());
    EXPECT_LE(image.height(), m_pView->height());
    EXPECT_GT(image.width(), 4);
    // Trimmed: the outermost rows and columns touch the drawing.
    const auto hasInk = [&](int x0, int y0, int dx, int dy, int count) {
        // Walks count pixels from (x0, y0) in steps of (dx, dy) and stops at the first that is not
        // opaque white. The calls below take the left column, the right column and the top row.
        for (int i = 0; i < count; ++i)
            if (image.pixel(x0 + i * dx, y0 + i * dy) != 0xFFFFFFFF)
                return true;
        return false;
    };
    EXPECT_TRUE(hasInk(0, 0, 0, 1, image.height()));
    EXPECT_TRUE(hasInk(image.width() - 1, 0, 0, 1, image.height()));
    EXPECT_TRUE(hasInk(0, 0, 1, 0, image.width()));
    // The capture is made on white, yet the shared colour table and the view's band must hold
    // their earlier values afterwards.
    EXPECT_EQ(g_colorTable.m_entries[CColorTable::kBackground].m_color, background);
    EXPECT_EQ(m_pView->m_rubberBand, band);

    CloseAllDiscarding(m_session);
    // Without a document there is nothing to draw, and the result is a null image rather than a
    // blank one.
    EXPECT_TRUE(m_pView->GetHighRezImage(4).isNull());
}

TEST_F(CClipboardTest, ScreenImagesAreWrittenAndReported)
{
    const std::string stem = m_bundle.Path() + "/shot";
    CQueuedAnswers answers;
    // One answer for each export below: one BMP, one PNG, two JPEGs and the save by extension.
    for (int i = 0; i < 5; ++i)
        answers.Queue("OK");
    EXPECT_EQ(ExportScreenImage(*m_pDocument, stem, ".BMP"), 1);
    EXPECT_EQ(answers.Asked().back().m_text, "Screen image written to " + stem + ".bmp\n");
    const std::string bmp = ReadFileText(stem + ".bmp");
    // A BMP starts with a 14 byte file header and a 40 byte info header, 54 in all, so the fields
    // read below are certain to exist.
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // In the BMP layout offset 14 holds the info header's size, 28 the bits per pixel, 38 and 42
    // the pixels per metre across and down, and 2 the size of the whole file.
    EXPECT_EQ(LittleEndian32(bmp, 14), 40u);
    EXPECT_EQ(bmp[28], 24);
    EXPECT_EQ(LittleEndian32(bmp, 38), 2952u);
    EXPECT_EQ(LittleEndian32(bmp, 42), 2952u);
    EXPECT_EQ(LittleEndian32(bmp, 2), bmp.size());

    EXPECT_EQ(ExportScreenImage(*m_pDocument, stem, ".png"), 1);
    EXPECT_EQ(answers.Asked().back().m_text, "Screen image written to " + stem + ".png\n");
    const QImage png(QString::fromStdString(stem + ".png"));
    // The export has the size of a capture at factor 4, so the two must be kept in step.
    EXPECT_EQ(png.size(), m_pView->GetHighRezImage(4).size());

    // The JPEG quality is the preference's: a lower one makes a smaller file.
    size_t sizes[2] = {0, 0};
    // Both rounds write the same file, so its size is taken before the next round replaces it.
    for (int i : {0, 1}) {
        GetPreferences().m_jpegQuality = i == 0 ? 5 : 95;
        EXPECT_EQ(ExportScreenImage(*m_pDocument, stem, ".jpg"), 1);
        EXPECT_EQ(answers.Asked().back().m_text, "Screen image written to " + stem + ".jpg\n");
        sizes[i] = ReadFileText(stem + ".jpg").size();
        EXPECT_FALSE(QImage(QString::fromStdString(stem + ".jpg")).isNull());
    }
    EXPECT_LT(sizes[0], sizes[1]);

    // The save by extension takes the same rows, in any letter case.
    EXPECT_EQ(SaveDocument(*m_pDocument, m_bundle.Path() + "/saved.PNG", false), 1);
    EXPECT_EQ(answers.Asked().back().m_text,
              "Screen image written to " + m_bundle.Path() + "/saved.png\n");
    EXPECT_FALSE(QImage(QString::fromStdString(m_bundle.Path() + "/saved.png")).isNull());
}

TEST_F(CClipboardTest, AFailedImageKeepsTheOldFileAndSaysSo)
{
    const std::string stem = m_bundle.Path() + "/shot";
    // An existing file makes it visible if a failed export truncates or removes it.
    WriteFileText(stem + ".png", "older picture");
    CloseAllDiscarding(m_session); // an empty scene renders to nothing
    CQuorDoc document;
    // The failure message names the document, not the file.
    document.m_name = "Quorvat1";
    CQueuedAnswers answers;
    answers.Queue("OK");
    // The return value is 1 here too, as after a written image; the failure shows only in the
    // message box.
    EXPECT_EQ(ExportScreenImage(document, stem, ".png"), 1);
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text, "Attempt to export Quorvat1 failed.\n");
    EXPECT_EQ(ReadFileText(stem + ".png"), "older picture");
}

} // namespace
