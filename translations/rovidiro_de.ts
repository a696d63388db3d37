<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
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
        <source>Cannot read the preset &quot;%1&quot;.</source>
        <translation>Die Vorgabe „%1“ lässt sich nicht lesen.</translation>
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
        <source>Cannot read %1: %2</source>
        <translation>%1 lässt sich nicht lesen: %2</translation>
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
Each PICTURE opens in a window of its own (at most %1; the others are named in a message).
EFFECT (an id 0..%2, a list text or a definition name) is chosen once a picture is open, and
--split ticks the split view. --screenshot saves the first window once its run has ended,
then quits; a message the window would show goes to standard error and ends the run
with exit status 1.
</source>
        <translation>Aufruf: rovidiro [--effect EFFEKT] [--split] [--screenshot DATEI] [--] [BILD]...
        rovidiro --help | --version
Jedes BILD öffnet sich in einem eigenen Fenster (höchstens %1; die übrigen nennt eine Meldung).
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
        <source>There is not enough memory to apply the result.</source>
        <translation>Der Speicher reicht nicht, um das Ergebnis anzuwenden.</translation>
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
        <source>Cannot read the recipe %1: %2</source>
        <translation>Das Rezept %1 lässt sich nicht lesen: %2</translation>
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
