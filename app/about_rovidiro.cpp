/*
 * Fills the rich text of the About box from the build's version constants and shows it in a modal
 * message box.
 */
#include "app/about_rovidiro.h"

#include "app/main_window.h"
#include "rovidiro_version.h"

#include <QMessageBox>
#include <QObject>

namespace rovidiro {

QString AboutRovidiroText() {
    // The five values go in with one call, which replaces the markers in a single pass: a percent
    // sign inside a value is left alone, and %2 and %3 are filled at both of their places.
    // QT_VERSION_STR is the Qt the program was compiled with, as the text says, not the one loaded
    // at run time.
    return QObject::tr("<h3>Rovidiro %1</h3>"
                       "<p>A desktop workbench for image effects rendered live by several threads.</p>"
                       "<p><a href=\"%2\">%2</a></p>"
                       "<p>Report bugs at <a href=\"%3\">%3</a>.</p>"
                       "<p>Copyright \u00a9 2026 the Rovidiro developers. Licence: %4.</p>"
                       "<p>The demo pictures are public-domain (CC0) photographs from scikit-image's "
                       "sample data: coffee.png by Rachel Michetti, chelsea.png by Stefan van der "
                       "Walt.</p>"
                       "<p>Built with Qt %5.</p>")
        .arg(QString::fromLatin1(kRovidiroVersion), QString::fromLatin1(kRovidiroHomePage),
             QString::fromLatin1(kRovidiroBugTracker), QString::fromLatin1(kRovidiroLicense),
             QString::fromLatin1(QT_VERSION_STR));
}

void ShowAboutRovidiro(QWidget* parent) {
    QMessageBox::about(parent, QObject::tr("About Rovidiro"), AboutRovidiroText());
}

} // namespace rovidiro
