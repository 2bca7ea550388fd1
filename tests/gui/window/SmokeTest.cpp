// The whole program in process: start-up as main() runs it, a document of each
// storage form on screen, the frame saved beside the test results.
#include "gui/window/Startup.h"

#include "../document/DocumentFixtures.h"
#include "EnvironmentGuard.h"
#include "GLDriverPin.h"
#include "core/render/ColorTable.h"
#include "gui/document/QuorSession.h"
#include "gui/view/GLWorkspace.h"
#include "gui/window/MainWindow.h"

#include <QApplication>
#include <QImage>

#include <cmath>

namespace {

// A pixel of about the colour (any brightness of it) within the middle of the image.
bool ColourNearCentre(const QImage& image, uint32_t packed)
{
    // The packed colour has red in the lowest byte, then green, then blue: 0x0D0DFF is red 255,
    // green 13, blue 13.
    const double target[3] = {static_cast<double>(packed & 0xFF),
                              static_cast<double>((packed >> 8) & 0xFF),
                              static_cast<double>((packed >> 16) & 0xFF)};
    const double targetLength = std::hypot(target[0], target[1], target[2]);
    const int w = image.width();
    const int h = image.height();
    // Covers the middle half in each direction; in an image of 400 by 400 that is pixels 100 to
    // 299.
    for (int y = h / 4; y < 3 * h / 4; ++y) {
        for (int x = w / 4; x < 3 * w / 4; ++x) {
            const QColor c = image.pixelColor(x, y);
            const double rgb[3] = {static_cast<double>(c.red()), static_cast<double>(c.green()),
                                   static_cast<double>(c.blue())};
            const double length = std::hypot(rgb[0], rgb[1], rgb[2]);
            // Rounding distorts the hue of a dark pixel too much to judge it, and a black one
            // would make the division below a division by zero.
            if (length < 60.0)
                continue;
            // The cosine of the angle between the two colours as vectors. Brightness cancels out,
            // so a shaded 128, 6, 6 still matches 255, 13, 13; a cosine of 0.98 allows about 11
            // degrees.
            const double cosine = (rgb[0] * target[0] + rgb[1] * target[1] + rgb[2] * target[2]) /
                                  (length * targetLength);
            if (cosine > 0.98)
                return true;
        }
    }
    return false;
}

} // namespace

TEST(Smoke, BothDocumentFormsAppearInTheView)
{
    PinGLDriver();
    CTempDir dir;
    // Declared after the directory, so it is destroyed before the directory it points to.
    const CEnvironmentGuard config("XDG_CONFIG_HOME", dir.Path().c_str());
    const CEnvironmentGuard bus("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    const std::string directoryDocument = dir / "water.quordir";
    const std::string compoundDocument = dir / "water.quorvat";
    WriteDocument(directoryDocument, DocumentForm::Directory, {{"M0001"}});
    WriteDocument(compoundDocument, DocumentForm::Compound, {{"M0001"}});

    std::string program = "quorvat";
    std::string argument = directoryDocument;
    // The strings own the writable characters that argv points to and must outlive the call; argc
    // leaves out the closing null.
    char* argv[] = {program.data(), argument.data(), nullptr};
    int argc = 2;
    int documentsSeen = -1;
    std::vector<QImage> frames;
    // The callback runs inside QuorvatMain, while the window exists. The count is taken before
    // CloseAll, so it covers the document named on the command line; the images are copies that
    // outlast the window, and quit() lets QuorvatMain return.
    const int result = QuorvatMain(argc, argv, [&](CMainWindow& window) {
        documentsSeen = CQuorSession::DocumentCount();
        frames.push_back(window.GLWorkspace()->grabFramebuffer());
        g_pSession->CloseAll();
        g_pSession->OpenFile(compoundDocument);
        frames.push_back(window.GLWorkspace()->grabFramebuffer());
        QApplication::quit();
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(documentsSeen, 1);
    // Stops here unless both frames were taken, because names is indexed alongside them.
    ASSERT_EQ(frames.size(), 2u);
    const char* names[] = {"smoke-quordir.png", "smoke-quorvat.png"};
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_TRUE(frames[i].save(QString(QUORVAT_TEST_RESULTS_DIR "/") + names[i]));
        EXPECT_TRUE(ColourNearCentre(frames[i], g_colorTable.ElementColor(8))); // oxygen
        EXPECT_TRUE(ColourNearCentre(frames[i], g_colorTable.ElementColor(1))); // hydrogen
    }
}
