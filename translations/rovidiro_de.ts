<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>QObject</name>
    <message>
        <source>&lt;h3&gt;Rovidiro %1&lt;/h3&gt;&lt;p&gt;A desktop workbench for image effects rendered live by several threads.&lt;/p&gt;&lt;p&gt;&lt;a href=&quot;%2&quot;&gt;%2&lt;/a&gt;&lt;/p&gt;&lt;p&gt;Copyright © 2026 the Rovidiro maintainers. Licence: %3.&lt;/p&gt;&lt;p&gt;The demo pictures coffee.png and chelsea.png are public-domain (CC0) photographs.&lt;/p&gt;&lt;p&gt;Built with Qt %4.&lt;/p&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About Rovidiro</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rovidiro opens at most %1 pictures at once, each in a window of its own. Not opened:
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fade</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opacity %</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>rovidiro::MetadataMenu</name>
    <message>
        <source>Metadata when saving</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep all metadata</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep all but the location (GPS)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep only the colour profile</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>rovidiro::TfrmMain</name>
    <message>
        <source>Open picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save result as</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PNG (*.png);;JPEG (*.jpg *.jpeg);;BMP (*.bmp);;WebP (*.webp);;TIFF (*.tif *.tiff);;HEIC (*.heic *.heif);;AVIF (*.avif);;JPEG XL (*.jxl)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The applied result has not been saved. Save it first?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is not enough memory to apply the result.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save result as…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy result</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy effect settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset effect to defaults</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Redo Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open recent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>100 %</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About Rovidiro</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The picture is still being rendered: %1 when the run has ended.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>copy it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose an effect first: its settings are what is copied.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saving %1…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opening %1…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is still being opened: open the next picture when it is shown.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot open &quot;%1&quot;: there is not enough memory to open it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot open &quot;%1&quot;: the system refused to start a thread to read it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>save it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no picture to save yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is still being saved: save again when it is written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot save &quot;%1&quot;: the folder &quot;%2&quot; does not exist.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot save &quot;%1&quot;: there is not enough memory to save it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot save &quot;%1&quot;: the system refused to start a thread to write it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>rovidiro::WindowRecipes</name>
    <message>
        <source>Preset:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Presets</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save settings as preset…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manage presets…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import preset…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export preset…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save recipe…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open recipe…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fade…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy as command line</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose an effect first: presets belong to an effect.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose an effect first: its settings are what the command renders.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The command renders the current effect on the opened picture; the %1 applied steps before it are not part of it. Save a recipe for the whole chain.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There are no applied steps yet: the steps up to the current one form the recipe.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save recipe</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open recipe</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open a picture first: a recipe is applied to it step by step.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read the recipe %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot open the recipe %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recipe %1 holds values outside their ranges; they are clamped:
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recipe stopped at step %1 of %2: its run did not complete.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose an effect first</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No presets of %1 yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; holds values outside their ranges; they are clamped:
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot import the preset: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Imported the preset &quot;%1&quot;; values outside their ranges were clamped:
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no preset &quot;%1&quot; of %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save settings as preset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import preset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There are no presets of %1 yet: save one first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export preset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Presets of %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename preset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete preset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete the preset &quot;%1&quot;?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
