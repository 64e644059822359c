// The About dialog through the control's AboutBox: its controls at their twip positions, its
// texts, centred on the screen each time it is shown, closed by OK. Saves a screenshot under
// the build folder.
#include "control/ControlFixtures.h"

#include "dialogs/AboutDialog.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace tamsel {
namespace {

using testing::GridOnHost;

// Twips at 96 DPI (the offscreen screen): 15 twips per pixel.
QRect twips(int left, int top, int width, int height)
{
    return {left / 15, top / 15, width / 15, height / 15};
}

TEST(AboutDialogTest, AboutBoxShowsTheDialogWithItsControlsAndClosesOnOk)
{
    GridOnHost fixture;
    bool seen = false;
    fixture.host->QueueDialog([&](QDialog& dialog) {
        seen = true;
        auto& about = dynamic_cast<AboutDialog&>(dialog);
        EXPECT_EQ(about.objectName(), "frmAbout");
        EXPECT_EQ(about.windowTitle(), "Vantrel Grid...");
        EXPECT_EQ(about.size(), twips(0, 0, 5610, 3045).size());
        EXPECT_EQ(about.minimumSize(), about.maximumSize()) << "a fixed border";
        EXPECT_EQ(about.Define()->geometry(), twips(240, 120, 5055, 615));
        EXPECT_EQ(about.Banner()->geometry(), twips(120, 840, 5175, 1575));
        EXPECT_EQ(about.Icon()->geometry(), twips(240, 2400, 480, 480));
        EXPECT_EQ(about.Credit()->geometry(), twips(840, 2520, 3555, 315));
        EXPECT_EQ(about.OkButton()->geometry(), twips(4560, 2520, 735, 315));
        EXPECT_EQ(about.OkButton()->text(), "OK");
        EXPECT_EQ(about.Define()->alignment(), Qt::AlignCenter);
        EXPECT_EQ(about.Credit()->alignment(), Qt::AlignCenter);
        EXPECT_EQ(about.Credit()->frameShape(), QFrame::Box);
        EXPECT_FALSE(about.Banner()->pixmap().isNull());
        EXPECT_FALSE(about.Icon()->pixmap().isNull());

        // Three lines joined by carriage return and line feed, and a credit line.
        const QStringList lines = about.Define()->text().split("\r\n");
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[0], "Vantrel Grid");
        EXPECT_TRUE(lines[2].startsWith("Tamsel component library ")) << lines[2].toStdString();
        EXPECT_FALSE(about.Credit()->text().isEmpty());

        const QString shot = QDir(QStringLiteral(QT_TESTCASE_BUILDDIR)).filePath("about-dialog.png");
        EXPECT_TRUE(about.grab().save(shot));

        QTest::mouseClick(about.OkButton(), Qt::LeftButton);
        EXPECT_FALSE(about.isVisible());
        EXPECT_EQ(about.result(), QDialog::Accepted);
    });
    fixture.grid->AboutBox();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(fixture.host->Failures().empty());
}

TEST(AboutDialogTest, EachCallShowsAFreshDialogCentredOnTheScreen)
{
    GridOnHost fixture;
    const QSize screen = fixture.host->ScreenSizePixels();
    std::vector<QPoint> places;
    for (int call = 0; call < 2; ++call) {
        fixture.host->QueueDialog([&](QDialog& dialog) {
            places.push_back(dialog.pos());
            const QSize outer = dialog.frameGeometry().size();
            // Centred within a pixel of rounding, whatever frame the platform draws.
            EXPECT_NEAR(dialog.pos().x(), (screen.width() - outer.width()) / 2, 1);
            EXPECT_NEAR(dialog.pos().y(), (screen.height() - outer.height()) / 2, 1);
            dialog.accept();
        });
        fixture.grid->AboutBox();
    }
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0], places[1]);
    EXPECT_TRUE(fixture.host->Failures().empty());
}

} // namespace
} // namespace tamsel
