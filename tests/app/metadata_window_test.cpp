// The window saves every result of a picture with the picture's colour profile and metadata, after
// Apply and recipe steps too, and remembers what the user chose to keep.
#include "app/main_window_fixture.h"
#include "app/metadata_menu.h"
#include "app/window_recipes.h"
#include "controls/slider_edit.h"
#include "metadata_support.h"

#include <QAction>
#include <QFile>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

class WindowMetadata : public MainWindowTest {
  protected:
    void SetUp() override {
        // The skip returns before the base starts a window, and the test body is not run.
        if (const std::string missing = MetadataToolsMissing(); !missing.empty()) GTEST_SKIP() << missing;
        MainWindowTest::SetUp();
        camera = dir.filePath("camera.jpg");
        ASSERT_TRUE(MakeCameraJpeg(camera, 64, 48, 6));
    }
    // Saves the current result, waits until the file is written and returns its path, so the
    // caller can read the tags at once.
    QString Saved(const QString& name) {
        const QString out = dir.filePath(name);
        EXPECT_TRUE(window->SaveResult(out));
        WaitForFiles();
        return out;
    }
    // Looked up on each call, because a test may replace the window and with it the menu.
    MetadataMenu* Menu() { return window->findChild<MetadataMenu*>(); }

    QString camera;
};

// Names each wanted tag that is absent or has another value; extra tags in `read` are ignored.
// Wanted A=1, B=2 against read A=1, B=3 gives " B", and an empty text means that all are there.
std::string Missing(const std::map<std::string, std::string>& read,
                    const std::map<std::string, std::string>& wanted) {
    std::string missing;
    for (const auto& [tag, value] : wanted)
        if (read.count(tag) == 0 || read.at(tag) != value) missing += " " + tag;
    return missing;
}

} // namespace

TEST_F(WindowMetadata, ResultsAfterApplyAndARecipeKeepThePicturesProfileAndTags) {
    ASSERT_TRUE(window->OpenPicture(camera));
    // The file is 64 by 48, so a width of 48 shows that its sides were swapped on opening.
    EXPECT_EQ(window->View()->Picture().Width(), 48); // turned upright
    Choose(kExposure);
    PanelControls<TqxSliderEdit>()[0]->SetValue(40);
    WaitForRun();
    window->btnApplyClick();
    Choose(kSepia);
    WaitForRun();
    const QString recipe = dir.filePath("steps.recipe");
    QFile r(recipe);
    ASSERT_TRUE(r.open(QIODevice::WriteOnly));
    r.write("rovidiro-recipe 1\n0;1;BoxBlur;E:Radius:1:250:2:10;E:Iterations:1:10:1:3\n");
    // Closed before the window opens it, so that no bytes are still in the buffer.
    r.close();
    std::vector<QString> outputs = {Saved("applied.png")};
    ASSERT_TRUE(window->Recipes->OpenRecipe(recipe));
    for (const char* name : {"recipe.webp", "recipe.tif", "recipe.jpg"}) outputs.push_back(Saved(name));
    for (const QString& out : outputs) {
        const std::string name = out.toStdString();
        EXPECT_EQ(ProfileOf(out), FileBytes(kAdobeRgbProfile)) << name;
        const std::map<std::string, std::string> tags = Tags(out);
        EXPECT_EQ(Missing(tags, CameraTags()), "") << name;
        EXPECT_EQ(Missing(tags, LocationTags()), "") << name;
        // The saved pixels are upright already. Orientation must be 1, or a viewer would turn them
        // a second time, and the width tag must be that of the turned picture.
        EXPECT_EQ(Missing(tags, {{"IFD0:Orientation", "1"}, {"ExifIFD:ExifImageWidth", "48"}}), "") << name;
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(WindowMetadata, TheChoiceOfTheContextMenuIsKeptAndRemembered) {
    ASSERT_NE(Menu(), nullptr);
    EXPECT_EQ(Menu()->Choice(), MetadataChoice::Keep);
    ASSERT_TRUE(window->OpenPicture(camera));
    const QList<QAction*> entries = Menu()->actions();
    ASSERT_EQ(entries.size(), 3);
    entries[1]->trigger(); // all but the location
    const std::map<std::string, std::string> noLocation = Tags(Saved("nogps.jpg"));
    EXPECT_EQ(Missing(noLocation, CameraTags()), "");
    // The position can stand in EXIF and in XMP; the sum is 0 only if both are gone.
    EXPECT_EQ(noLocation.count("GPS:GPSLatitude") + noLocation.count("XMP-exif:GPSLatitude"), 0u);
    entries[2]->trigger(); // only the profile
    const QString stripped = Saved("strip.png");
    EXPECT_EQ(Tags(stripped).count("IFD0:Make"), 0u);
    // The profile stays even when the tags go, since the pixel values are meant in its colour
    // space.
    EXPECT_EQ(ProfileOf(stripped), FileBytes(kAdobeRgbProfile));
    EXPECT_TRUE(entries[2]->isChecked());
    EXPECT_FALSE(entries[0]->isChecked());

    // The old window is destroyed before the new one starts, so the choice can only come from what
    // was stored. `entries` belonged to the old menu and must not be used from here on.
    window.reset();
    StartWindow();
    ASSERT_NE(Menu(), nullptr);
    EXPECT_EQ(Menu()->Choice(), MetadataChoice::Strip);
    EXPECT_TRUE(Menu()->actions()[2]->isChecked());
}
