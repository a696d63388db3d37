// The system's own texts read as written in the English interface and in German where the German
// translation is loaded, and every text an effect brings is in the table the translations are
// made from.
#include "app/system_texts.h"
#include "engine/definitions.h"
#include "main_window_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTranslator>

#include <set>
#include <string>

using namespace rovidiro;
using namespace rovidiro::test;

namespace {

std::set<std::string> TableTexts() {
    std::set<std::string> texts;
    for (const char* t : SystemTexts()) texts.insert(t);
    return texts;
}

// What the window shows of its own: the labels', buttons' and check box's texts.
QStringList ToolTexts(const TfrmMain& window) {
    QStringList texts;
    for (const QLabel* l : window.findChildren<QLabel*>()) texts << l->text();
    for (const QAbstractButton* b : window.findChildren<QAbstractButton*>()) texts << b->text();
    return texts;
}

class SystemTextsTest : public MainWindowTest {
  protected:
    void LoadGerman() {
        ASSERT_TRUE(german.load(QStringLiteral(ROVIDIRO_TRANSLATIONS_DIR "/rovidiro_de.qm")));
        QCoreApplication::installTranslator(&german);
        window.reset();
        StartWindow();
    }
    void TearDown() override {
        window.reset();
        QCoreApplication::removeTranslator(&german);
    }
    QTranslator german;
};

} // namespace

TEST(SystemTexts, TheTableHoldsEveryEffectsListTextCaptionAndListEntry) {
    const std::set<std::string> table = TableTexts();
    for (const TEffectInfo& e : EffectCatalogue()) {
        EXPECT_TRUE(table.count(e.ListText)) << "list text " << e.ListText;
        const std::vector<std::string> fields = SplitFields(FxDefinitions[std::size_t(e.Id)], ';');
        for (std::size_t i = 3; i < fields.size(); ++i) {
            const std::vector<std::string> item = SplitFields(fields[i], ':');
            if (item.size() < 2 || std::string("LCRAEFB").find(item[0]) == std::string::npos) continue;
            // A drop-down list's entries are the comma-separated caption.
            const std::vector<std::string> texts =
                item[0] == "B" ? SplitFields(item[1], ',') : std::vector<std::string>{item[1]};
            for (const std::string& text : texts)
                EXPECT_TRUE(table.count(text)) << e.ListText << ": " << text;
        }
    }
}

TEST_F(SystemTextsTest, TheEnglishInterfaceShowsTheTextsAsWritten) {
    const QStringList shown = ToolTexts(*window);
    for (const char* text :
         {"Filter", "Settings", "Time:", "Split view", "4 threads", "Open...", "Apply", "Fit/100%"})
        EXPECT_TRUE(shown.contains(QString::fromLatin1(text))) << text;
    EXPECT_EQ(window->EffectList()->itemText(kHalftone), QStringLiteral("Color halftone"));
}

TEST_F(SystemTextsTest, TheGermanInterfaceShowsThemTranslated) {
    LoadGerman();
    const QStringList shown = ToolTexts(*window);
    for (const char* text : {"Einstellungen", "Zeit:", "Geteilt", "4 Threads", "Öffnen...", "Anwenden"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(text)))
            << text << " in " << shown.join('|').toStdString();
    EXPECT_EQ(window->EffectList()->itemText(kHalftone), QStringLiteral("Farbraster"));
    ASSERT_TRUE(window->OpenPicture(picturePath));
    WaitForFiles();
    Choose(kHalftone);
    QStringList captions;
    for (const TqxAngleEdit* dial : PanelControls<TqxAngleEdit>()) captions << dial->Caption();
    EXPECT_EQ(captions, (QStringList{"Cyan", "Magenta", "Gelb"}));
    // The caption names the effect by its definition, as the English one does.
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Rovidiro DU [Color halftone]")));
    WaitForRun();
}
