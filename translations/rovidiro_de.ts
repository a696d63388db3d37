<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>BlendModes</name>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Multiply</source>
        <translation>Multiplizieren</translation>
    </message>
    <message>
        <source>Screen</source>
        <translation>Negativ multiplizieren</translation>
    </message>
    <message>
        <source>Overlay</source>
        <translation>Ineinanderkopieren</translation>
    </message>
    <message>
        <source>Darken</source>
        <translation>Abdunkeln</translation>
    </message>
    <message>
        <source>Lighten</source>
        <translation>Aufhellen</translation>
    </message>
    <message>
        <source>Color dodge</source>
        <translation>Farbig abwedeln</translation>
    </message>
    <message>
        <source>Color burn</source>
        <translation>Farbig nachbelichten</translation>
    </message>
    <message>
        <source>Hard light</source>
        <translation>Hartes Licht</translation>
    </message>
    <message>
        <source>Soft light</source>
        <translation>Weiches Licht</translation>
    </message>
    <message>
        <source>Difference</source>
        <translation>Differenz</translation>
    </message>
    <message>
        <source>Exclusion</source>
        <translation>Ausschluss</translation>
    </message>
    <message>
        <source>Luminosity</source>
        <translation>Luminanz</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Farbe</translation>
    </message>
</context>
<context>
    <name>LegacyPresets</name>
    <message>
        <source>Moved %1 preset file(s) from %2 to %3.</source>
        <translation>%1 Vorgabedatei(en) von %2 nach %3 verschoben.</translation>
    </message>
    <message>
        <source>Kept in the old folder, as the new one has files of the same names: %1.</source>
        <translation>Im alten Ordner belassen, da der neue Dateien gleichen Namens enthält: %1.</translation>
    </message>
</context>
<context>
    <name>PresetStore</name>
    <message>
        <source>A preset needs a name.</source>
        <translation>Eine Vorgabe braucht einen Namen.</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>%1 lässt sich nicht schreiben: %2</translation>
    </message>
    <message>
        <source>Cannot write %1: it does not read back as written</source>
        <translation>%1 lässt sich nicht schreiben: die Datei liest sich nicht so zurück, wie sie geschrieben wurde</translation>
    </message>
    <message>
        <source>Cannot create the preset folder %1</source>
        <translation>Der Vorgabenordner %1 lässt sich nicht anlegen</translation>
    </message>
    <message>
        <source>There is a preset named &quot;%1&quot; already.</source>
        <translation>Es gibt bereits eine Vorgabe namens „%1“.</translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; cannot be read: %2</source>
        <translation>Die Vorgabe „%1“ lässt sich nicht lesen: %2</translation>
    </message>
    <message>
        <source>The preset was copied to &quot;%1&quot; but &quot;%2&quot; could not be removed.</source>
        <translation>Die Vorgabe wurde nach „%1“ kopiert, aber „%2“ ließ sich nicht entfernen.</translation>
    </message>
    <message>
        <source>Cannot delete the preset &quot;%1&quot;.</source>
        <translation>Die Vorgabe „%1“ lässt sich nicht löschen.</translation>
    </message>
    <message>
        <source>The preset name is too long: at most %1 characters, fewer outside plain ASCII.</source>
        <translation>Der Name der Vorgabe ist zu lang: höchstens %1 Zeichen, weniger außerhalb von einfachem ASCII.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>About Rovidiro</source>
        <translation>Über Rovidiro</translation>
    </message>
    <message>
        <source>Rovidiro opens at most %1 pictures at once, each in a window of its own. Not opened:
%2</source>
        <translation>Rovidiro öffnet höchstens %1 Bilder auf einmal, jedes in einem eigenen Fenster. Nicht geöffnet:
%2</translation>
    </message>
    <message>
        <source>Fade</source>
        <translation>Verblassen</translation>
    </message>
    <message>
        <source>Opacity %</source>
        <translation>Deckkraft %</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Rovidiro %1&lt;/h3&gt;&lt;p&gt;A desktop workbench for image effects rendered live by several threads.&lt;/p&gt;&lt;p&gt;&lt;a href=&quot;%2&quot;&gt;%2&lt;/a&gt;&lt;/p&gt;&lt;p&gt;Report bugs at &lt;a href=&quot;%3&quot;&gt;%3&lt;/a&gt;.&lt;/p&gt;&lt;p&gt;Copyright © 2026 the Rovidiro developers. Licence: %4.&lt;/p&gt;&lt;p&gt;The demo pictures are public-domain (CC0) photographs from scikit-image&apos;s sample data: coffee.png by Rachel Michetti, chelsea.png by Stefan van der Walt.&lt;/p&gt;&lt;p&gt;Built with Qt %5.&lt;/p&gt;</source>
        <translation>&lt;h3&gt;Rovidiro %1&lt;/h3&gt;&lt;p&gt;Eine Werkbank für Bildeffekte, die mehrere Threads live berechnen.&lt;/p&gt;&lt;p&gt;&lt;a href=&quot;%2&quot;&gt;%2&lt;/a&gt;&lt;/p&gt;&lt;p&gt;Fehler bitte unter &lt;a href=&quot;%3&quot;&gt;%3&lt;/a&gt; melden.&lt;/p&gt;&lt;p&gt;Copyright © 2026 die Rovidiro-Entwickler. Lizenz: %4.&lt;/p&gt;&lt;p&gt;Die Demobilder sind gemeinfreie (CC0) Fotografien aus den Beispieldaten von scikit-image: coffee.png von Rachel Michetti, chelsea.png von Stefan van der Walt.&lt;/p&gt;&lt;p&gt;Erstellt mit Qt %5.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>on</source>
        <translation>ein</translation>
    </message>
    <message>
        <source>off</source>
        <translation>aus</translation>
    </message>
    <message>
        <source>Unknown effect</source>
        <translation>Unbekannter Effekt</translation>
    </message>
</context>
<context>
    <name>SystemTexts</name>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Time:</source>
        <translation>Zeit:</translation>
    </message>
    <message>
        <source>Split view</source>
        <translation>Geteilt</translation>
    </message>
    <message>
        <source>%1 threads</source>
        <translation>%1 Threads</translation>
    </message>
    <message>
        <source>Open...</source>
        <translation>Öffnen...</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Anwenden</translation>
    </message>
    <message>
        <source>Fit/100%</source>
        <translation>Einpassen/100%</translation>
    </message>
    <message>
        <source>Elapsed time: %1 MS</source>
        <translation>Dauer: %1 ms</translation>
    </message>
    <message>
        <source>Median</source>
        <translation>Median</translation>
    </message>
    <message>
        <source>BoxBlur</source>
        <translation>Box-Unschärfe</translation>
    </message>
    <message>
        <source>Shadow/Highlights</source>
        <translation>Tiefen/Lichter</translation>
    </message>
    <message>
        <source>ZoomBlur (PaintNet)</source>
        <translation>Zoom-Unschärfe (PaintNet)</translation>
    </message>
    <message>
        <source>Color halftone</source>
        <translation>Farbraster</translation>
    </message>
    <message>
        <source>Tiltshift blur (PaintNet)</source>
        <translation>Tilt-Shift-Unschärfe (PaintNet)</translation>
    </message>
    <message>
        <source>Oilpaint</source>
        <translation>Ölfarbe</translation>
    </message>
    <message>
        <source>Glass tiles</source>
        <translation>Glasfliesen</translation>
    </message>
    <message>
        <source>Sepia</source>
        <translation>Sepia</translation>
    </message>
    <message>
        <source>Hybrid median</source>
        <translation>Hybrid-Median</translation>
    </message>
    <message>
        <source>Adjust color</source>
        <translation>Farbe anpassen</translation>
    </message>
    <message>
        <source>PointBlur</source>
        <translation>Punkt-Unschärfe</translation>
    </message>
    <message>
        <source>Sharpen</source>
        <translation>Schärfen</translation>
    </message>
    <message>
        <source>Kalediscope</source>
        <translation>Kaleidoskop</translation>
    </message>
    <message>
        <source>Gaussian blur (IIR)</source>
        <translation>Gauß-Unschärfe (IIR)</translation>
    </message>
    <message>
        <source>UnSharpen</source>
        <translation>Unscharf maskieren</translation>
    </message>
    <message>
        <source>Motion blur</source>
        <translation>Bewegungsunschärfe</translation>
    </message>
    <message>
        <source>Sketch</source>
        <translation>Skizze</translation>
    </message>
    <message>
        <source>FilmStock(PaintNet)</source>
        <translation>Filmmaterial (PaintNet)</translation>
    </message>
    <message>
        <source>Selective blur</source>
        <translation>Selektive Unschärfe</translation>
    </message>
    <message>
        <source>Tiltshift blur (QRT)</source>
        <translation>Tilt-Shift-Unschärfe (QRT)</translation>
    </message>
    <message>
        <source>Diffuse</source>
        <translation>Streuen</translation>
    </message>
    <message>
        <source>Histogram equalize</source>
        <translation>Histogrammausgleich</translation>
    </message>
    <message>
        <source>Paint(QRT)</source>
        <translation>Malerei (QRT)</translation>
    </message>
    <message>
        <source>Cross blur</source>
        <translation>Kreuz-Unschärfe</translation>
    </message>
    <message>
        <source>Canny edge</source>
        <translation>Canny-Kanten</translation>
    </message>
    <message>
        <source>Clarity</source>
        <translation>Klarheit</translation>
    </message>
    <message>
        <source>Vignette</source>
        <translation>Vignette</translation>
    </message>
    <message>
        <source>Exposure/Contrast</source>
        <translation>Belichtung/Kontrast</translation>
    </message>
    <message>
        <source>Circular kernel</source>
        <translation>Runder Kern</translation>
    </message>
    <message>
        <source>Square kernel</source>
        <translation>Quadratischer Kern</translation>
    </message>
    <message>
        <source>Radius</source>
        <translation>Radius</translation>
    </message>
    <message>
        <source>Percentil</source>
        <translation>Perzentil</translation>
    </message>
    <message>
        <source>Iterations</source>
        <translation>Durchläufe</translation>
    </message>
    <message>
        <source>Use value in HSV</source>
        <translation>HSV-Wert nutzen</translation>
    </message>
    <message>
        <source>Highlight</source>
        <translation>Lichter</translation>
    </message>
    <message>
        <source>Shadow</source>
        <translation>Tiefen</translation>
    </message>
    <message>
        <source>Whites</source>
        <translation>Weiß</translation>
    </message>
    <message>
        <source>Blacks</source>
        <translation>Schwarz</translation>
    </message>
    <message>
        <source>Quality = Low</source>
        <translation>Qualität = niedrig</translation>
    </message>
    <message>
        <source>Quality = Medium</source>
        <translation>Qualität = mittel</translation>
    </message>
    <message>
        <source>Quality = High</source>
        <translation>Qualität = hoch</translation>
    </message>
    <message>
        <source>Strength</source>
        <translation>Stärke</translation>
    </message>
    <message>
        <source>Origin X</source>
        <translation>Ursprung X</translation>
    </message>
    <message>
        <source>Origin Y</source>
        <translation>Ursprung Y</translation>
    </message>
    <message>
        <source>Cyan</source>
        <translation>Cyan</translation>
    </message>
    <message>
        <source>Magenta</source>
        <translation>Magenta</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Gelb</translation>
    </message>
    <message>
        <source>Angle</source>
        <translation>Winkel</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>Länge</translation>
    </message>
    <message>
        <source>Levels</source>
        <translation>Stufen</translation>
    </message>
    <message>
        <source>Square size</source>
        <translation>Quadratgröße</translation>
    </message>
    <message>
        <source>Curvature</source>
        <translation>Krümmung</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>Stufe</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Helligkeit</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Kontrast</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>Sättigung</translation>
    </message>
    <message>
        <source>Quality</source>
        <translation>Qualität</translation>
    </message>
    <message>
        <source>Mirors</source>
        <translation>Spiegel</translation>
    </message>
    <message>
        <source>Primary</source>
        <translation>Primär</translation>
    </message>
    <message>
        <source>Secondary</source>
        <translation>Sekundär</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>Menge</translation>
    </message>
    <message>
        <source>ISO</source>
        <translation>ISO</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>Schwelle</translation>
    </message>
    <message>
        <source>Low quality</source>
        <translation>Niedrige Qualität</translation>
    </message>
    <message>
        <source>Medium quality</source>
        <translation>Mittlere Qualität</translation>
    </message>
    <message>
        <source>High quality</source>
        <translation>Hohe Qualität</translation>
    </message>
    <message>
        <source>Tilt</source>
        <translation>Neigung</translation>
    </message>
    <message>
        <source>Max retries</source>
        <translation>Max. Versuche</translation>
    </message>
    <message>
        <source>Max distance</source>
        <translation>Max. Abstand</translation>
    </message>
    <message>
        <source>LoThreshold</source>
        <translation>Untere Schwelle</translation>
    </message>
    <message>
        <source>HiThreshold</source>
        <translation>Obere Schwelle</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>Belichtung</translation>
    </message>
    <message>
        <source>Control not suported</source>
        <translation>Steuerelement nicht unterstützt</translation>
    </message>
</context>
<context>
    <name>TextFiles</name>
    <message>
        <source>it is a folder</source>
        <translation>es ist ein Ordner</translation>
    </message>
    <message>
        <source>it is not a regular file (a device or a pipe)</source>
        <translation>es ist keine gewöhnliche Datei (ein Gerät oder eine Pipe)</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>%1 lässt sich nicht lesen: %2</translation>
    </message>
    <message>
        <source>it does not exist</source>
        <translation>es gibt sie nicht</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>%1 lässt sich nicht schreiben: %2</translation>
    </message>
</context>
<context>
    <name>WindowRecipes</name>
    <message>
        <source>Recipes (*.recipe);;All files (*)</source>
        <translation>Rezepte (*.recipe);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Presets (*.preset);;All files (*)</source>
        <translation>Vorgaben (*.preset);;Alle Dateien (*)</translation>
    </message>
</context>
<context>
    <name>rovidiro</name>
    <message>
        <source>usage: rovidiro [--effect EFFECT] [--split] [--screenshot FILE] [--] [PICTURE]...
       rovidiro --help | --version
Each PICTURE, or .rovidiro project, opens in a window of its own (at most %1; the others
are named in a message); a project opens its original picture and renders its steps.
EFFECT (an id 0..%2, a list text or a definition name) is chosen once a picture is open, and
--split ticks the split view. --screenshot saves the first window once its run has ended,
then quits; a message the window would show goes to standard error and ends the run
with exit status 1.
</source>
        <translation>Aufruf: rovidiro [--effect EFFEKT] [--split] [--screenshot DATEI] [--] [BILD]...
        rovidiro --help | --version
Jedes BILD oder .rovidiro-Projekt öffnet sich in einem eigenen Fenster (höchstens %1; die
übrigen nennt eine Meldung); ein Projekt öffnet sein Originalbild und berechnet seine Schritte.
EFFEKT (eine Nummer 0..%2, ein Listentext oder ein Definitionsname) wird gewählt, sobald ein Bild
offen ist, und --split schaltet die geteilte Ansicht ein. --screenshot speichert das erste Fenster,
sobald sein Durchlauf beendet ist, und beendet das Programm; eine Meldung, die das Fenster zeigen
würde, geht auf die Standardfehlerausgabe und beendet den Lauf mit dem Status 1.
</translation>
    </message>
    <message>
        <source>--zoom fit|PERCENT fits each picture to its window, or shows it at PERCENT (%1 to %2;
100 shows one picture pixel on one device pixel), also for --screenshot.
</source>
        <translation>--zoom fit|PROZENT passt jedes Bild in sein Fenster ein oder zeigt es mit PROZENT (%1 bis %2;
100 zeigt ein Bildpixel auf einem Gerätepixel), auch für --screenshot.
</translation>
    </message>
</context>
<context>
    <name>rovidiro::DisplayProfileMenu</name>
    <message>
        <source>Display colour profile</source>
        <translation>Farbprofil des Bildschirms</translation>
    </message>
    <message>
        <source>Choose profile file…</source>
        <translation>Profildatei wählen…</translation>
    </message>
    <message>
        <source>ICC profiles (*.icc *.icm *.ICC *.ICM);;All files (*)</source>
        <translation>ICC-Profile (*.icc *.icm *.ICC *.ICM);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Cannot use &quot;%1&quot; as the display profile: %2. The system&apos;s profile is used instead.</source>
        <translation>„%1“ lässt sich nicht als Bildschirmprofil verwenden: %2. Stattdessen gilt das Profil des Systems.</translation>
    </message>
    <message>
        <source>Cannot use &quot;%1&quot; as the display profile: %2. The display profile stays as it was.</source>
        <translation>„%1“ lässt sich nicht als Bildschirmprofil verwenden: %2. Das Bildschirmprofil bleibt, wie es war.</translation>
    </message>
    <message>
        <source>System profile (%1)</source>
        <translation>Profil des Systems (%1)</translation>
    </message>
    <message>
        <source>sRGB</source>
        <translation>sRGB</translation>
    </message>
    <message>
        <source>the display&apos;s</source>
        <translation>das des Bildschirms</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Profile</source>
        <translation>Profil</translation>
    </message>
</context>
<context>
    <name>rovidiro::MetadataMenu</name>
    <message>
        <source>Metadata when saving</source>
        <translation>Metadaten beim Speichern</translation>
    </message>
    <message>
        <source>Keep all metadata</source>
        <translation>Alle Metadaten behalten</translation>
    </message>
    <message>
        <source>Keep all but the location (GPS)</source>
        <translation>Alle außer dem Standort (GPS) behalten</translation>
    </message>
    <message>
        <source>Keep only the colour profile</source>
        <translation>Nur das Farbprofil behalten</translation>
    </message>
</context>
<context>
    <name>rovidiro::TStepsDock</name>
    <message>
        <source>Steps</source>
        <translation>Schritte</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Delete the selected step (Delete)</source>
        <translation>Den ausgewählten Schritt löschen (Entf)</translation>
    </message>
    <message>
        <source>Opacity</source>
        <translation>Deckkraft</translation>
    </message>
    <message>
        <source>Blend</source>
        <translation>Mischmodus</translation>
    </message>
    <message>
        <source>Editing step %1 of %2 (Esc: the next step)</source>
        <translation>Schritt %1 von %2 wird bearbeitet (Esc: nächster Schritt)</translation>
    </message>
    <message>
        <source>Tuning the next step: Apply adds it</source>
        <translation>Nächster Schritt wird eingestellt: Anwenden fügt ihn hinzu</translation>
    </message>
    <message>
        <source>The steps over the picture, in order: click one to edit it, tick it off to leave it out, drag it (or Alt+Up, Alt+Down) to move it</source>
        <translation>Die Schritte über dem Bild, der Reihe nach: Klicken zum Bearbeiten, Abhaken zum Weglassen, Ziehen (oder Alt+Hoch, Alt+Runter) zum Verschieben</translation>
    </message>
    <message>
        <source>The selected step&apos;s opacity, or the next step&apos;s when none is selected: 0 to 100 %, default 100 %</source>
        <translation>Die Deckkraft des ausgewählten Schritts oder, ohne Auswahl, die des nächsten Schritts: 0 bis 100 %, Standard 100 %</translation>
    </message>
    <message>
        <source>How the selected step, or the next one, is laid over the picture before it; default %1</source>
        <translation>Wie der ausgewählte oder der nächste Schritt über das Bild davor gelegt wird; Standard %1</translation>
    </message>
</context>
<context>
    <name>rovidiro::TfrmMain</name>
    <message>
        <source>Open picture</source>
        <translation>Bild öffnen</translation>
    </message>
    <message>
        <source>Save result as</source>
        <translation>Ergebnis speichern unter</translation>
    </message>
    <message>
        <source>PNG (*.png);;JPEG (*.jpg *.jpeg);;BMP (*.bmp);;WebP (*.webp);;TIFF (*.tif *.tiff);;HEIC (*.heic *.heif);;AVIF (*.avif);;JPEG XL (*.jxl)</source>
        <translation>PNG (*.png);;JPEG (*.jpg *.jpeg);;BMP (*.bmp);;WebP (*.webp);;TIFF (*.tif *.tiff);;HEIC (*.heic *.heif);;AVIF (*.avif);;JPEG XL (*.jxl)</translation>
    </message>
    <message>
        <source>The applied result has not been saved. Save it first?</source>
        <translation>Das angewendete Ergebnis wurde nicht gespeichert. Zuerst speichern?</translation>
    </message>
    <message>
        <source>Save result as…</source>
        <translation>Ergebnis speichern unter…</translation>
    </message>
    <message>
        <source>Copy result</source>
        <translation>Ergebnis kopieren</translation>
    </message>
    <message>
        <source>Copy effect settings</source>
        <translation>Effekteinstellungen kopieren</translation>
    </message>
    <message>
        <source>Reset effect to defaults</source>
        <translation>Effekt auf Standardwerte zurücksetzen</translation>
    </message>
    <message>
        <source>Undo Apply</source>
        <translation>Anwenden rückgängig machen</translation>
    </message>
    <message>
        <source>Redo Apply</source>
        <translation>Anwenden wiederholen</translation>
    </message>
    <message>
        <source>Open recent</source>
        <translation>Zuletzt geöffnet</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Verkleinern</translation>
    </message>
    <message>
        <source>Fit</source>
        <translation>Einpassen</translation>
    </message>
    <message>
        <source>100 %</source>
        <translation>100 %</translation>
    </message>
    <message>
        <source>About Rovidiro</source>
        <translation>Über Rovidiro</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>The picture is still being rendered: %1 when the run has ended.</source>
        <translation>Das Bild wird noch berechnet: %1, wenn der Durchlauf beendet ist.</translation>
    </message>
    <message>
        <source>copy it</source>
        <translation>kopieren Sie es</translation>
    </message>
    <message>
        <source>Choose an effect first: its settings are what is copied.</source>
        <translation>Wählen Sie zuerst einen Effekt: kopiert werden seine Einstellungen.</translation>
    </message>
    <message>
        <source>Saving %1…</source>
        <translation>%1 wird gespeichert…</translation>
    </message>
    <message>
        <source>Opening %1…</source>
        <translation>%1 wird geöffnet…</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is still being opened: open the next picture when it is shown.</source>
        <translation>„%1“ wird noch geöffnet: öffnen Sie das nächste Bild, wenn es angezeigt wird.</translation>
    </message>
    <message>
        <source>Cannot open &quot;%1&quot;: there is not enough memory to open it.</source>
        <translation>„%1“ lässt sich nicht öffnen: der Speicher reicht dafür nicht.</translation>
    </message>
    <message>
        <source>Cannot open &quot;%1&quot;: the system refused to start a thread to read it.</source>
        <translation>„%1“ lässt sich nicht öffnen: das System verweigerte einen Thread zum Lesen.</translation>
    </message>
    <message>
        <source>save it</source>
        <translation>speichern Sie es</translation>
    </message>
    <message>
        <source>There is no picture to save yet.</source>
        <translation>Es gibt noch kein Bild zum Speichern.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is still being saved: save again when it is written.</source>
        <translation>„%1“ wird noch gespeichert: speichern Sie erneut, wenn es geschrieben ist.</translation>
    </message>
    <message>
        <source>Cannot save &quot;%1&quot;: the folder &quot;%2&quot; does not exist.</source>
        <translation>„%1“ lässt sich nicht speichern: der Ordner „%2“ existiert nicht.</translation>
    </message>
    <message>
        <source>Cannot save &quot;%1&quot;: there is not enough memory to save it.</source>
        <translation>„%1“ lässt sich nicht speichern: der Speicher reicht dafür nicht.</translation>
    </message>
    <message>
        <source>Cannot save &quot;%1&quot;: the system refused to start a thread to write it.</source>
        <translation>„%1“ lässt sich nicht speichern: das System verweigerte einen Thread zum Schreiben.</translation>
    </message>
    <message>
        <source>Saved %1</source>
        <translation>%1 gespeichert</translation>
    </message>
    <message>
        <source>The effect failed on part of the picture: %1</source>
        <translation>Der Effekt scheiterte an einem Teil des Bildes: %1</translation>
    </message>
    <message>
        <source>Save as PNG</source>
        <translation>Als PNG speichern</translation>
    </message>
    <message>
        <source>Compression level (0 = fastest, 9 = smallest file):</source>
        <translation>Kompressionsstufe (0 = am schnellsten, 9 = kleinste Datei):</translation>
    </message>
    <message>
        <source>Undo %1</source>
        <translation>%1 rückgängig machen</translation>
    </message>
    <message>
        <source>Redo %1</source>
        <translation>%1 wiederholen</translation>
    </message>
    <message>
        <source>The settings could not be saved in %1: this session&apos;s choices are not remembered. Check that the folder can be written to and the disk is not full.</source>
        <translation>Die Einstellungen ließen sich nicht in %1 speichern: Die Auswahl dieser Sitzung bleibt nicht erhalten. Prüfen Sie, ob der Ordner beschreibbar und der Datenträger nicht voll ist.</translation>
    </message>
    <message>
        <source>The settings file %1 is not a regular file (a folder, a device or a pipe): the settings are neither read nor remembered this session.</source>
        <translation>Die Einstellungsdatei %1 ist keine gewöhnliche Datei (ein Ordner, ein Gerät oder eine Pipe): Die Einstellungen werden in dieser Sitzung weder gelesen noch gespeichert.</translation>
    </message>
    <message>
        <source>Open…</source>
        <translation>Öffnen…</translation>
    </message>
    <message>
        <source>Save result</source>
        <translation>Ergebnis speichern</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>Weichzeichnen</translation>
    </message>
    <message>
        <source>Sharpness and noise</source>
        <translation>Schärfe und Rauschen</translation>
    </message>
    <message>
        <source>Colour and light</source>
        <translation>Farbe und Licht</translation>
    </message>
    <message>
        <source>Artistic</source>
        <translation>Künstlerisch</translation>
    </message>
    <message>
        <source>Edges</source>
        <translation>Kanten</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>Effe&amp;ct</source>
        <translation>Effe&amp;kt</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>Space+drag, Shift+drag, arrow keys</source>
        <translation>Leertaste+Ziehen, Umschalt+Ziehen, Pfeiltasten</translation>
    </message>
    <message>
        <source>Scroll the picture</source>
        <translation>Das Bild verschieben</translation>
    </message>
    <message>
        <source>Mouse wheel</source>
        <translation>Mausrad</translation>
    </message>
    <message>
        <source>Zoom around the pointer; over a slider or a dial, step it</source>
        <translation>Um den Mauszeiger zoomen; über einem Schieberegler oder Drehregler: ihn schrittweise stellen</translation>
    </message>
    <message>
        <source>Ctrl+click, Ctrl+drag</source>
        <translation>Strg+Klick, Strg+Ziehen</translation>
    </message>
    <message>
        <source>Set Origin X and Y of Zoom blur and Point blur</source>
        <translation>Origin X und Y von Zoom blur und Point blur setzen</translation>
    </message>
    <message>
        <source>Right-click a slider or a dial</source>
        <translation>Rechtsklick auf einen Schieberegler oder Drehregler</translation>
    </message>
    <message>
        <source>Reset it to its default</source>
        <translation>Ihn auf seinen Standardwert zurücksetzen</translation>
    </message>
    <message>
        <source>Enter in a value box</source>
        <translation>Eingabetaste in einem Wertfeld</translation>
    </message>
    <message>
        <source>Take the typed value</source>
        <translation>Den eingetippten Wert übernehmen</translation>
    </message>
    <message>
        <source>Space, Alt+Up, Alt+Down, Delete, Esc</source>
        <translation>Leertaste, Alt+Hoch, Alt+Runter, Entf, Esc</translation>
    </message>
    <message>
        <source>In the Steps panel: tick the step off or on, move it, delete it, end its editing</source>
        <translation>In der Schrittleiste: den Schritt aus- oder einschalten, verschieben, löschen, seine Bearbeitung beenden</translation>
    </message>
    <message>
        <source>Keys</source>
        <translation>Tasten</translation>
    </message>
    <message>
        <source>What</source>
        <translation>Wirkung</translation>
    </message>
    <message>
        <source>The effect shown on the picture; choosing one renders it at once. The Effect menu offers them by family.</source>
        <translation>Der Effekt auf dem Bild; die Wahl eines Effekts berechnet ihn sofort. Das Menü Effekt bietet sie nach Familien an.</translation>
    </message>
    <message>
        <source>How much of the picture the run has handed out to its threads</source>
        <translation>Wie viel des Bildes der Lauf an seine Threads verteilt hat</translation>
    </message>
    <message>
        <source>The effect&apos;s settings: every change renders the picture again</source>
        <translation>Die Einstellungen des Effekts: Jede Änderung berechnet das Bild neu</translation>
    </message>
    <message>
        <source>How long the last complete run took</source>
        <translation>Wie lange der letzte vollständige Lauf gedauert hat</translation>
    </message>
    <message>
        <source>Worker threads: 1 to 8. The count takes effect at the next run.</source>
        <translation>Arbeits-Threads: 1 bis 8. Die Anzahl gilt ab dem nächsten Lauf.</translation>
    </message>
    <message>
        <source>The original right of the divider, the result left of it; drag the divider (%1)</source>
        <translation>Das Original rechts der Trennlinie, das Ergebnis links davon; die Trennlinie lässt sich ziehen (%1)</translation>
    </message>
    <message>
        <source>Open a picture or a project (%1)</source>
        <translation>Ein Bild oder ein Projekt öffnen (%1)</translation>
    </message>
    <message>
        <source>Keep the result as a step over the picture; the next effect works on it (%1)</source>
        <translation>Das Ergebnis als Schritt über dem Bild behalten; der nächste Effekt arbeitet darauf (%1)</translation>
    </message>
    <message>
        <source>Fit the picture in the view, or show one picture pixel per screen pixel (%1, %2)</source>
        <translation>Das Bild in die Ansicht einpassen oder ein Bildpixel pro Bildschirmpixel zeigen (%1, %2)</translation>
    </message>
    <message>
        <source>Right-click resets it to the default.</source>
        <translation>Ein Rechtsklick setzt ihn auf den Standardwert zurück.</translation>
    </message>
    <message>
        <source>&quot;Reset effect to defaults&quot; in the Effect menu restores every value.</source>
        <translation>„Effekt auf Standardwerte zurücksetzen“ im Menü Effekt stellt alle Werte wieder her.</translation>
    </message>
    <message>
        <source>%1 to %2, default %3. %4</source>
        <translation>%1 bis %2, Standard %3. %4</translation>
    </message>
    <message>
        <source>%1° to %2°, default %3°. %4</source>
        <translation>%1° bis %2°, Standard %3°. %4</translation>
    </message>
    <message>
        <source>Default: %1. %2</source>
        <translation>Standard: %1. %2</translation>
    </message>
    <message>
        <source>Chosen by default. %1</source>
        <translation>Standardmäßig gewählt. %1</translation>
    </message>
    <message>
        <source>Not chosen by default. %1</source>
        <translation>Standardmäßig nicht gewählt. %1</translation>
    </message>
    <message>
        <source>Ticked by default. %1</source>
        <translation>Standardmäßig angekreuzt. %1</translation>
    </message>
    <message>
        <source>Not ticked by default. %1</source>
        <translation>Standardmäßig nicht angekreuzt. %1</translation>
    </message>
    <message>
        <source>Click to choose the colour; default %1. %2</source>
        <translation>Klicken, um die Farbe zu wählen; Standard %1. %2</translation>
    </message>
    <message>
        <source>Worker threads</source>
        <translation>Arbeits-Threads</translation>
    </message>
</context>
<context>
    <name>rovidiro::WindowRecipes</name>
    <message>
        <source>Preset:</source>
        <translation>Vorgabe:</translation>
    </message>
    <message>
        <source>Presets</source>
        <translation>Vorgaben</translation>
    </message>
    <message>
        <source>Save settings as preset…</source>
        <translation>Einstellungen als Vorgabe speichern…</translation>
    </message>
    <message>
        <source>Manage presets…</source>
        <translation>Vorgaben verwalten…</translation>
    </message>
    <message>
        <source>Import preset…</source>
        <translation>Vorgabe importieren…</translation>
    </message>
    <message>
        <source>Export preset…</source>
        <translation>Vorgabe exportieren…</translation>
    </message>
    <message>
        <source>Save recipe…</source>
        <translation>Rezept speichern…</translation>
    </message>
    <message>
        <source>Open recipe…</source>
        <translation>Rezept öffnen…</translation>
    </message>
    <message>
        <source>Fade…</source>
        <translation>Verblassen…</translation>
    </message>
    <message>
        <source>Copy as command line</source>
        <translation>Als Befehlszeile kopieren</translation>
    </message>
    <message>
        <source>Choose an effect first: presets belong to an effect.</source>
        <translation>Wählen Sie zuerst einen Effekt: Vorgaben gehören zu einem Effekt.</translation>
    </message>
    <message>
        <source>Choose an effect first: its settings are what the command renders.</source>
        <translation>Wählen Sie zuerst einen Effekt: der Befehl berechnet seine Einstellungen.</translation>
    </message>
    <message>
        <source>The command renders the current effect on the opened picture; the %1 applied steps before it are not part of it. Save a recipe for the whole chain.</source>
        <translation>Der Befehl berechnet den aktuellen Effekt auf dem geöffneten Bild; die %1 zuvor angewendeten Schritte gehören nicht dazu. Speichern Sie ein Rezept für die ganze Kette.</translation>
    </message>
    <message>
        <source>There are no applied steps yet: the steps up to the current one form the recipe.</source>
        <translation>Es gibt noch keine angewendeten Schritte: die Schritte bis zum aktuellen bilden das Rezept.</translation>
    </message>
    <message>
        <source>Save recipe</source>
        <translation>Rezept speichern</translation>
    </message>
    <message>
        <source>Open recipe</source>
        <translation>Rezept öffnen</translation>
    </message>
    <message>
        <source>Open a picture first: a recipe is applied to it step by step.</source>
        <translation>Öffnen Sie zuerst ein Bild: ein Rezept wird Schritt für Schritt darauf angewendet.</translation>
    </message>
    <message>
        <source>Cannot open the recipe %1: %2</source>
        <translation>Das Rezept %1 lässt sich nicht öffnen: %2</translation>
    </message>
    <message>
        <source>The recipe %1 holds values outside their ranges; they are clamped:
%2</source>
        <translation>Das Rezept %1 enthält Werte außerhalb ihrer Bereiche; sie werden begrenzt:
%2</translation>
    </message>
    <message>
        <source>The recipe stopped at step %1 of %2: its run did not complete.</source>
        <translation>Das Rezept hielt bei Schritt %1 von %2 an: sein Durchlauf wurde nicht beendet.</translation>
    </message>
    <message>
        <source>Choose an effect first</source>
        <translation>Wählen Sie zuerst einen Effekt</translation>
    </message>
    <message>
        <source>No presets of %1 yet</source>
        <translation>Noch keine Vorgaben für %1</translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; holds values outside their ranges; they are clamped:
%2</source>
        <translation>Die Vorgabe „%1“ enthält Werte außerhalb ihrer Bereiche; sie werden begrenzt:
%2</translation>
    </message>
    <message>
        <source>Cannot import the preset: %1</source>
        <translation>Die Vorgabe lässt sich nicht importieren: %1</translation>
    </message>
    <message>
        <source>Imported the preset &quot;%1&quot;; values outside their ranges were clamped:
%2</source>
        <translation>Die Vorgabe „%1“ wurde importiert; Werte außerhalb ihrer Bereiche wurden begrenzt:
%2</translation>
    </message>
    <message>
        <source>There is no preset &quot;%1&quot; of %2.</source>
        <translation>Es gibt keine Vorgabe „%1“ für %2.</translation>
    </message>
    <message>
        <source>Save settings as preset</source>
        <translation>Einstellungen als Vorgabe speichern</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Import preset</source>
        <translation>Vorgabe importieren</translation>
    </message>
    <message>
        <source>There are no presets of %1 yet: save one first.</source>
        <translation>Es gibt noch keine Vorgaben für %1: speichern Sie zuerst eine.</translation>
    </message>
    <message>
        <source>Export preset</source>
        <translation>Vorgabe exportieren</translation>
    </message>
    <message>
        <source>Presets of %1</source>
        <translation>Vorgaben für %1</translation>
    </message>
    <message>
        <source>Rename…</source>
        <translation>Umbenennen…</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Rename preset</source>
        <translation>Vorgabe umbenennen</translation>
    </message>
    <message>
        <source>New name:</source>
        <translation>Neuer Name:</translation>
    </message>
    <message>
        <source>Delete preset</source>
        <translation>Vorgabe löschen</translation>
    </message>
    <message>
        <source>Delete the preset &quot;%1&quot;?</source>
        <translation>Die Vorgabe „%1“ löschen?</translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; is one of %2: it was imported among the presets of %2, not of %3.</source>
        <translation>Die Vorgabe „%1“ gehört zu %2: Sie wurde unter den Vorgaben von %2 importiert, nicht unter denen von %3.</translation>
    </message>
</context>
<context>
    <name>rovidiro::WindowSteps</name>
    <message>
        <source>Save project</source>
        <translation>Projekt speichern</translation>
    </message>
    <message>
        <source>Rovidiro projects (*.rovidiro)</source>
        <translation>Rovidiro-Projekte (*.rovidiro)</translation>
    </message>
    <message>
        <source>Locate…</source>
        <translation>Suchen…</translation>
    </message>
    <message>
        <source>Locate the original picture</source>
        <translation>Originalbild suchen</translation>
    </message>
    <message>
        <source>Steps panel</source>
        <translation>Schrittleiste</translation>
    </message>
    <message>
        <source>Save project as…</source>
        <translation>Projekt speichern unter…</translation>
    </message>
    <message>
        <source>Memory for steps…</source>
        <translation>Speicher für Schritte…</translation>
    </message>
    <message>
        <source>Memory for steps</source>
        <translation>Speicher für Schritte</translation>
    </message>
    <message>
        <source>Pictures kept between steps, in megabytes:</source>
        <translation>Zwischenbilder der Schritte, in Megabyte:</translation>
    </message>
    <message>
        <source>Pictures and projects (%1 %2);;Rovidiro projects (%2);;</source>
        <translation>Bilder und Projekte (%1 %2);;Rovidiro-Projekte (%2);;</translation>
    </message>
    <message>
        <source>Open a picture first: a project keeps the steps over it.</source>
        <translation>Öffnen Sie zuerst ein Bild: ein Projekt speichert die Schritte, die darauf angewendet werden.</translation>
    </message>
    <message>
        <source>The picture has no file: a project names its original picture&apos;s file.</source>
        <translation>Das Bild hat keine Datei: ein Projekt nennt die Datei seines Originalbilds.</translation>
    </message>
    <message>
        <source>Saved %1</source>
        <translation>%1 gespeichert</translation>
    </message>
    <message>
        <source>The project %1 holds values outside their ranges; they are clamped:
%2</source>
        <translation>Das Projekt %1 enthält Werte außerhalb ihrer Bereiche; sie werden begrenzt:
%2</translation>
    </message>
    <message>
        <source>There is not enough memory to apply the result.</source>
        <translation>Der Speicher reicht nicht, um das Ergebnis anzuwenden.</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Anwenden</translation>
    </message>
    <message>
        <source>Edit step %1</source>
        <translation>Schritt %1 bearbeiten</translation>
    </message>
    <message>
        <source>Tick step %1 on</source>
        <translation>Schritt %1 einschalten</translation>
    </message>
    <message>
        <source>Tick step %1 off</source>
        <translation>Schritt %1 ausschalten</translation>
    </message>
    <message>
        <source>Move step %1 to %2</source>
        <translation>Schritt %1 an Position %2 verschieben</translation>
    </message>
    <message>
        <source>Delete step %1</source>
        <translation>Schritt %1 löschen</translation>
    </message>
    <message>
        <source>Opacity of step %1</source>
        <translation>Deckkraft von Schritt %1</translation>
    </message>
    <message>
        <source>Blend mode of step %1</source>
        <translation>Mischmodus von Schritt %1</translation>
    </message>
    <message>
        <source>Rendering step %1 (%2 of %3)…</source>
        <translation>Schritt %1 wird berechnet (%2 von %3)…</translation>
    </message>
    <message>
        <source>The system refused to start a thread to render the steps.</source>
        <translation>Das System verweigerte einen Thread zum Berechnen der Schritte.</translation>
    </message>
    <message>
        <source>Rendering steps…</source>
        <translation>Schritte werden berechnet…</translation>
    </message>
    <message>
        <source>The steps could not be rendered: %1</source>
        <translation>Die Schritte ließen sich nicht berechnen: %1</translation>
    </message>
    <message>
        <source>There is not enough memory to show the steps.</source>
        <translation>Der Speicher reicht nicht, um die Schritte anzuzeigen.</translation>
    </message>
</context>
<context>
    <name>rovidiro::ZoomField</name>
    <message>
        <source>Zoom:</source>
        <translation>Zoom:</translation>
    </message>
    <message>
        <source>Type a zoom in percent (%1 to %2) or &quot;fit&quot;, then press Return</source>
        <translation>Einen Zoom in Prozent (%1 bis %2) oder „fit“ eingeben, dann die Eingabetaste drücken</translation>
    </message>
</context>
</TS>
